// docs/gameplay-module.md lists exactly what the binding tables bind, so it cannot drift.

#include "hotfix/LuaBinding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace OrvModel;

// These words have to match the page's Kind column exactly, because whole rows are compared as
// text.
const char* KindName(BindingMember::Kind kind) {
  switch (kind) {
    case BindingMember::Kind::Method: return "method";
    case BindingMember::Kind::Property: return "property";
    case BindingMember::Kind::Function: return "function";
    case BindingMember::Kind::StaticProperty: return "static property";
  }
  return "";
}

// A bare | would end a Markdown table cell, so a|b becomes a\|b.
std::string Escape(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += "\\";
    out += c;
  }
  return out;
}

TEST(ApiPageTest, ListsEveryBoundClassAndMember) {
  // What the tables bind, as the page writes it.
  std::set<std::string> bound;
  // Gathers the whole expected reference as Markdown; a failing comparison prints it, ready to
  // paste into the page.
  std::ostringstream page;
  for (const auto& binding : BindingTable::Instance().Classes()) {
    page << "\n### `" << binding->Name() << "`";
    if (binding->Base() != nullptr) page << " (base: `" << binding->Base()->Name() << "`)";
    if (binding->Members().empty()) {
      page << "\n\nNo members of its own.\n";
      bound.insert(binding->Name());
      continue;
    }
    page << "\n\n| Member | Kind | Use |\n|---|---|---|\n";
    for (const auto& member : binding->Members()) {
      const std::string row = "| `" + member.name + "` | " + KindName(member.kind) + " | `" + Escape(member.signature) + "` |";
      page << row << "\n";
      // The class name goes in front because two classes may have identical member rows.
      bound.insert(binding->Name() + " " + row);
    }
  }

  // What the page says.
  std::ifstream file(std::string(ORV_SOURCE_DIR) + "/docs/gameplay-module.md");
  ASSERT_TRUE(file) << "docs/gameplay-module.md is missing";
  std::set<std::string> documented;
  std::string line;
  std::string current;
  const std::regex heading(R"(^### `([A-Za-z_][A-Za-z0-9_]*)`.*$)");
  bool inReference = false;
  while (std::getline(file, line)) {
    // A level-two heading switches reading on or off, so tables in other sections are ignored.
    // Class headings start with ### and leave the switch alone.
    if (line.rfind("## ", 0) == 0) inReference = line == "## API reference";
    if (!inReference) continue;
    std::smatch match;
    if (std::regex_match(line, match, heading)) {
      current = match[1].str();
      documented.insert(current);
    } else if (!current.empty() && line.rfind("| `", 0) == 0) {
      documented.insert(current + " " + line);
    }
  }
  // Classes with members are named by their rows.
  for (const auto& binding : BindingTable::Instance().Classes()) {
    // A class without members stays in under its bare name, as the first loop inserted it. A
    // heading for a class the tables don't know stays too, and fails the comparison.
    if (!binding->Members().empty()) documented.erase(binding->Name());
  }
  // Sets are compared, so the order of rows on the page is free, but a missing, extra or altered
  // row fails.
  EXPECT_EQ(documented, bound) << "the API reference of docs/gameplay-module.md should read:\n" << page.str();
}

}  // namespace
