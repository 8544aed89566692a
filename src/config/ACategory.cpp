/*
 * Supplies the type-independent steps of reading a table: cutting and trimming lines, and raising
 * failures. ACategory<T>::ReadText calls these for each line and wraps whatever goes wrong in the
 * parser failure.
 */
#include "config/ACategory.h"

#include "core/Exception.h"

#include <exception>

namespace OrvModel {

// The pieces are views into the caller's text, which must outlive them. "a\n" gives "a" and "",
// and empty text gives one empty piece.
std::vector<std::string_view> ACategory<>::SplitLines(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto end = text.find('\n');
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

std::string_view ACategory<>::Trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

void ACategory<>::ThrowParserJsonFail(std::string_view line) {
  // Has to run inside a catch block, since current_exception is null elsewhere and the cause would
  // be lost.
  throw Exception("parser json fail: " + std::string(line), std::current_exception());
}

void ACategory<>::ThrowDuplicateId(int64_t id) {
  throw ArgumentException("An item with the same key has already been added. Key: " + std::to_string(id));
}

void ACategory<>::ThrowNullRecord() { throw ArgumentException("the line is null, not a record object"); }

void ACategory<>::ThrowEmpty(const TypeInfo& type) {
  throw InvalidOperationException("the table of " + type.FullName() + " holds no record");
}

}  // namespace OrvModel
