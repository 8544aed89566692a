#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace XUI {

// The UI toolkit's translation source: one table of string id -> text that text fields and
// package objects consult for their translated content. The language layer fills it from an
// XML string table; an empty table means the authored texts are shown. Main thread only.
class TranslationSource {
 public:
  using Table = std::map<std::string, std::string, std::less<>>;

  // Replaces the whole table (switching language installs the new table in one step).
  static void Set(Table strings);
  // The translated text for a string id; none when the table has no such id.
  static std::optional<std::string> Get(std::string_view id);
  // Removes every entry.
  static void Clear();
  // Number of string ids in the table.
  static std::size_t Count();
};

}  // namespace XUI
