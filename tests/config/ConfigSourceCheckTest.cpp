/*
 * Compares the table check's verdict with what the runtime accepts. A table name and its text go
 * through CheckTable, ErrorOf turns the outcome into a string, and each case states how that
 * string must begin. The names the check knows are compared with those taken from the registered
 * config types, so a table added on one side alone fails. JSON syntax positions are tested
 * directly on FindSyntaxError.
 */
#include "config/ConfigSourceCheck.h"

#include "config/ACategory.h"
#include "config/ConfigAttribute.h"
#include "config/ConfigTypes.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvModel;

namespace {

// Gives the ContentError text, or an empty string when the table is accepted. Another exception
// type is not caught here and fails the calling test.
std::string ErrorOf(std::string_view table, std::string_view text) {
  try {
    ConfigSourceCheck::CheckTable(table, text, "t.txt");
  } catch (const Engine::ContentError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

// The check must know exactly the tables ConfigComponent loads, in its order.
TEST(ConfigSourceCheckTest, TableNamesAreTheRegisteredTables) {
  const Assembly assembly = ConfigTypes();
  std::vector<std::string> registered;
  for (const TypeInfo* type : assembly.GetTypes()) {
    if (!type->HasAttribute<ConfigAttribute>()) continue;
    // The name comes from a live instance. The reference form of dynamic_cast throws std::bad_cast
    // if a type with ConfigAttribute is not a category, so such a type cannot be skipped silently.
    Ref<Object> created = type->Create();
    registered.push_back(dynamic_cast<ACategory<>&>(*created).ConfigType().Name());
  }
  EXPECT_EQ(ConfigSourceCheck::TableNames(), registered);
}

TEST(ConfigSourceCheckTest, TableLinesReadAsTheRuntimeReadsThem) {
  struct Case {
    std::string_view table;
    std::string_view text;
    std::string_view error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"CatConfig", "{\"Id\": 1, \"star\": 2}\r\n\r\n   \n{\"Id\": 2, \"unknown\": true}\r\n", ""},
      {"CatConfig", "", ""},
      {"LevelConfig", "{\"Id\": 1}\n{\"Id\": 2, \"special\": 1}", "t.txt:2: member \"special\": expected"},
      {"GoodsConfig", "{\"Id\": 5}\n{\"Id\": 5}", "t.txt:2: member \"Id\": 5 is already the id of line 1"},
      {"ItemConfig", "\t{\"Id\": 1 \"x\": 2}", "t.txt:1: column 11: invalid JSON"},
      {"ItemConfig", "{\"名\": 1, }", "t.txt:1: column 10: invalid JSON"},  // columns count characters
      {"ItemConfig", "null", "t.txt:1: "},
      {"ShopConfig", "{\"Id\": 1}", "t.txt: no configuration table is named \"ShopConfig\""},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(c.table, c.text);
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.text;
    } else {
      // rfind with position 0 matches only at the start, so the rest of the message is left open.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
  }
}

TEST(ConfigSourceCheckTest, JsonSyntaxErrorsNameLineAndColumn) {
  const auto error = Engine::ContentJson::FindSyntaxError("{\n  \"a\": 1,\n  \"b\" 2\n}");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->line, 3u);
  // Columns start at 1: two spaces, the three characters of "b" and a space fill 1 to 6, so the
  // stray 2 is at 7.
  EXPECT_EQ(error->column, 7u);
  const auto truncated = Engine::ContentJson::FindSyntaxError("[1,\n2");
  ASSERT_TRUE(truncated.has_value());
  EXPECT_EQ(truncated->line, 2u);
  EXPECT_FALSE(Engine::ContentJson::FindSyntaxError(" {\"a\": [1, 2]} \n").has_value());
  EXPECT_TRUE(Engine::ContentJson::FindSyntaxError("{} {}").has_value()) << "trailing data";
}
