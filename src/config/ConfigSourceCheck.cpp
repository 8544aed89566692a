/*
 * Checks configuration source texts and reports the first fault as a ContentError that names the
 * file and, where known, the line and column. CheckTable handles tables with one JSON record per
 * line, CheckStringTable handles XML string tables, and CheckKeyValueTable handles a single JSON
 * document. JSON is tested for syntax first and then read with the same mapper the runtime uses.
 * Tables() ties each table name to its reader and also feeds TableNames and IsTable.
 */
#include "config/ConfigSourceCheck.h"

#include "config/AchievementConfig.h"
#include "config/CatConfig.h"
#include "config/FurnitureConfig.h"
#include "config/GoodsConfig.h"
#include "config/ItemConfig.h"
#include "config/KeyValuesInfo.h"
#include "config/LevelConfig.h"
#include "config/SynthesisConfig.h"
#include "core/Exception.h"
#include "core/JsonHelper.h"
#include "core/TypeInfo.h"
#include "platform/engine/content/ContentError.h"
#include "platform/engine/content/ContentJson.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>

namespace OrvModel {

namespace {

using Engine::ContentError;

// Reads one table line as a record and gives its id; throws what the runtime's reader throws.
using LineReader = std::function<int64_t(std::string_view line)>;

// Repeats the mapper call and null check of ACategory<T>::ReadText; the two must stay in step, or
// a text accepted here could fail at run time.
template <class T>
LineReader ReaderOf() {
  return [](std::string_view line) {
    Ref<T> record = JsonHelper::FromJson<Ref<T>>(line);
    if (!record) throw ArgumentException("the line is null, not a record object");
    return record->Id;
  };
}

struct TableEntry {
  std::string name;
  LineReader read;
};

// The seven tables of the runtime, in the order of the configuration subsystem's registration.
const std::vector<TableEntry>& Tables() {
  // Names come from TypeInfo, as in ACategory<T>::BeginInit, so a name accepted here is the key
  // the runtime looks up.
  static const std::vector<TableEntry> tables = {
      {TypeInfo::Of<AchievementConfig>().Name(), ReaderOf<AchievementConfig>()},
      {TypeInfo::Of<CatConfig>().Name(), ReaderOf<CatConfig>()},
      {TypeInfo::Of<FurnitureConfig>().Name(), ReaderOf<FurnitureConfig>()},
      {TypeInfo::Of<GoodsConfig>().Name(), ReaderOf<GoodsConfig>()},
      {TypeInfo::Of<ItemConfig>().Name(), ReaderOf<ItemConfig>()},
      {TypeInfo::Of<LevelConfig>().Name(), ReaderOf<LevelConfig>()},
      {TypeInfo::Of<SynthesisConfig>().Name(), ReaderOf<SynthesisConfig>()},
  };
  return tables;
}

// The same characters as in ACategory<>::Trim, so both agree on which lines are blank.
constexpr std::string_view kSpace = " \t\r\n\v\f";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string LineText(const std::string& file, size_t line) { return file + ":" + std::to_string(line); }

// The message of a failure from the JSON mapper (it names the member and the expected type).
std::string Reason(const std::exception_ptr& failure) {
  // Rethrowing is the way to reach the typed object behind an exception_ptr. An exception of
  // neither caught type leaves this function.
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

const std::vector<std::string>& ConfigSourceCheck::TableNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const TableEntry& table : Tables()) list.push_back(table.name);
    return list;
  }();
  return names;
}

bool ConfigSourceCheck::IsTable(std::string_view name) {
  const auto& names = TableNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

void ConfigSourceCheck::CheckTable(std::string_view table, std::string_view text, const std::string& file) {
  const auto& tables = Tables();
  const auto entry = std::find_if(tables.begin(), tables.end(), [&](const TableEntry& t) { return t.name == table; });
  if (entry == tables.end()) throw ContentError(file + ": no configuration table is named " + Engine::ContentJson::Quote(table));

  // Remembers the line of each id, so that a repeat can point back to the first use.
  std::unordered_map<int64_t, size_t> lineOfId;
  size_t lineNumber = 0;
  // The bound includes text.size(), so a text ending in a line feed gets one last blank piece; the
  // step to end + 1 then ends the loop.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank lines are skipped, so the number matches the line in the file.
    ++lineNumber;
    const std::string_view line = Trim(piece);
    if (line.empty()) continue;
    const std::string where = LineText(file, lineNumber);
    if (const auto syntax = Engine::ContentJson::FindSyntaxError(line)) {
      // Adds back the leading space that Trim removed: after two spaces, a fault at column 5 of
      // the trimmed line is reported at column 7.
      const size_t column = syntax->column + static_cast<size_t>(line.data() - piece.data());
      throw ContentError(where + ": column " + std::to_string(column) + ": invalid JSON: " + syntax->reason);
    }
    int64_t id = 0;
    try {
      id = entry->read(line);
    } catch (...) {
      throw ContentError(where + ": " + Reason(std::current_exception()) + " (a " + entry->name + " record)");
    }
    const auto [previous, added] = lineOfId.emplace(id, lineNumber);
    if (!added) {
      throw ContentError(where + ": member \"Id\": " + std::to_string(id) + " is already the id of line " +
                         std::to_string(previous->second));
    }
  }
}

bool ConfigSourceCheck::IsStringTable(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kLanguages = {"Chinese", "Japan", "English", "TraditionalChinese",
                                                                "Korean"};
  return std::find(kLanguages.begin(), kLanguages.end(), name) != kLanguages.end();
}

void ConfigSourceCheck::CheckStringTable(std::string_view text, const std::string& file) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (!parsed) {
    // Keeps the parser's offset between 0 and the text size, so the count below stays inside the
    // text.
    const size_t offset = std::min(static_cast<size_t>(std::max<ptrdiff_t>(parsed.offset, 0)), text.size());
    const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(offset), '\n'));
    throw ContentError(LineText(file, line) + ": invalid XML: " + parsed.description());
  }
  if (std::string_view(document.document_element().name()) != "resources") {
    throw ContentError(file + ": the root element is not \"resources\"");
  }
  size_t index = 0;
  // Visits only direct children named "string"; other elements are passed over and do not count in
  // the index, which starts at 1.
  for (const pugi::xml_node element : document.document_element().children("string")) {
    ++index;
    if (!element.attribute("name")) {
      throw ContentError(file + ": string element " + std::to_string(index) + " has no \"name\" attribute");
    }
  }
}

void ConfigSourceCheck::CheckKeyValueTable(std::string_view text, const std::string& file) {
  // Runs before the mapper because a syntax fault comes with a line and column, while a mapper
  // failure below is reported with the file name and message only.
  if (const auto syntax = Engine::ContentJson::FindSyntaxError(text)) {
    throw ContentError(file + ":" + std::to_string(syntax->line) + ": column " + std::to_string(syntax->column) +
                       ": invalid JSON: " + syntax->reason);
  }
  KeyValuesInfo info;
  try {
    info = JsonHelper::FromJson<KeyValuesInfo>(text);
  } catch (...) {
    throw ContentError(file + ": " + Reason(std::current_exception()));
  }
  std::set<std::string> keys;
  for (size_t i = 0; i < info.ConfigInfo.size(); ++i) {
    // The position in the message counts from 0, so a second entry that repeats the first is
    // reported as ConfigInfo[1].
    if (!keys.insert(info.ConfigInfo[i].Key).second) {
      throw ContentError(file + ": member \"ConfigInfo[" + std::to_string(i) + "].Key\": the key " +
                         Engine::ContentJson::Quote(info.ConfigInfo[i].Key) + " occurs twice");
    }
  }
}

}  // namespace OrvModel
