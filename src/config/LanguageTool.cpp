/*
 * Rewrites built-in XML string tables: an operation loads its table through Language::LoadTable,
 * changes the texts of the "string" children in memory and hands the whole document to Save. A
 * table that fails to load throws before Save is reached, so the file at path stays as it was. The
 * operations share that one path, so running a second one replaces the result of the first.
 */
#include "config/LanguageTool.h"

#include "config/Language.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/content/TextAsset.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace OrvModel {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

// Text of nothing but white space gives an empty string. For " ab\n" first is 1 and last is 2, so
// 2 characters are kept.
std::string Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return std::string(text.substr(first, last - first + 1));
}

// The text split at line feeds; a carriage return before a line feed belongs to the line break.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // The piece after the last line feed is added too: "a\nb\n" gives "a", "b" and an empty third
    // line, and an empty text gives one empty line.
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

void LanguageTool::Start() { ReadText(); }

void LanguageTool::ReadText() {
  pugi::xml_document document;
  Language::LoadTable("Korean", document);
  for (pugi::xml_node element : document.document_element().children("string")) {
    element.text().set(Trim(element.text().get()).c_str());
  }
  Save(document);
}

void LanguageTool::SetLanguage() {
  pugi::xml_document source;
  pugi::xml_document target;
  Language::LoadTable(file_1, source);
  Language::LoadTable(file_2, target);
  for (pugi::xml_node element : target.document_element().children("string")) {
    const pugi::xml_node partner =
        source.document_element().find_child_by_attribute("string", "name", element.attribute("name").value());
    // A failed search yields a null node, which tests false, so the target's text stays.
    if (partner) element.text().set(partner.text().get());
  }
  Save(target);
}

void LanguageTool::TxtAddXml() {
  const auto asset = Engine::Resources::Load<Engine::TextAsset>("text");
  if (!asset) throw KeyNotFoundException("no built-in text asset \"text\" for the string table lines");
  const std::vector<std::string> lines = SplitLines(asset->text());
  pugi::xml_document document;
  Language::LoadTable("Chinese", document);
  const pugi::xml_node root = document.document_element();

  Log::Info(asset->text());
  std::size_t children = 0;
  // Counts child nodes of any kind, including the comments LoadTable keeps, so the logged number
  // can exceed the "string" entries.
  for (auto it = root.begin(); it != root.end(); ++it) ++children;
  Log::Info(std::to_string(lines.size()) + "..........." + std::to_string(children));

  std::size_t index = 0;
  for (pugi::xml_node element : root.children("string")) {
    Log::Info("......." + std::to_string(index));
    // Checked before lines[index] is read. Entries filled so far changed only in memory, and
    // surplus lines are ignored.
    if (index >= lines.size()) {
      throw ArgumentException("the text \"text\" has " + std::to_string(lines.size()) +
                              " lines, fewer than the \"string\" entries of the table \"Chinese\"");
    }
    if (!lines[index].empty()) element.text().set(lines[index].c_str());
    ++index;
  }
  Log::Info("......................" + std::to_string(index));
  Save(document);
}

void LanguageTool::Save(const pugi::xml_document& document) const {
  if (path.empty()) throw InvalidOperationException("LanguageTool: no path to save the string table to");
  namespace fs = std::filesystem;
  const fs::path target(path);
  // The temporary file sits beside the target ("a.xml" gives "a.xml.tmp"), so the rename stays
  // within one directory.
  fs::path temporary = target;
  temporary += ".tmp";
  {
    // The enclosing block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("LanguageTool: cannot write \"" + temporary.string() + "\"");
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw Exception("LanguageTool: writing \"" + temporary.string() + "\" failed");
    }
  }
  std::error_code ec;
  fs::rename(temporary, target, ec);
  if (ec) {
    // A separate code, so that ec still holds the rename's error for the message.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw Exception("LanguageTool: cannot replace \"" + path + "\": " + ec.message());
  }
}

}  // namespace OrvModel
