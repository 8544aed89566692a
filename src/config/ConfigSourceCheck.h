#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// Checks the configuration and language texts before they ship, reading them exactly as the
// runtime will (content builders call it; the runtime itself reads through ConfigComponent,
// Language and LauguageMgr). Every failure throws Engine::ContentError "FILE:LINE: reason".
class ConfigSourceCheck {
 public:
  // The record type names of the tables a runtime build reads from "config.bndl", in the order
  // ConfigComponent loads them.
  static const std::vector<std::string>& TableNames();
  // Whether `name` is one of TableNames().
  static bool IsTable(std::string_view name);
  // Reads every non-blank line of `text` as a record of `table` (one of TableNames()): a line
  // that is no JSON object, a member of the wrong type or a repeated id fails, naming the line
  // (and, for JSON syntax, the column; for a wrong type, the member).
  static void CheckTable(std::string_view table, std::string_view text, const std::string& file);

  // Whether `name` is a language string table (the built-in text assets "Chinese", "Japan",
  // "English", "TraditionalChinese", "Korean").
  static bool IsStringTable(std::string_view name);
  // Parses an XML string table: root "resources", "string" children each with a "name".
  static void CheckStringTable(std::string_view text, const std::string& file);
  // The name of the built-in key-value text table, "LauguageJSONConfig".
  static constexpr std::string_view KeyValueTableName = "LauguageJSONConfig";
  // Reads the key-value text table as LauguageMgr does; a repeated key fails.
  static void CheckKeyValueTable(std::string_view text, const std::string& file);
};

}  // namespace OrvModel
