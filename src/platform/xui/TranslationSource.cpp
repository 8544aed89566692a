/*
 * Keeps the strings in one process-wide table, created on first use and reached through Strings().
 */
#include "platform/xui/TranslationSource.h"

#include <utility>

namespace XUI {

namespace {

TranslationSource::Table& Strings() {
  static TranslationSource::Table strings;
  return strings;
}

}  // namespace

void TranslationSource::Set(Table strings) { Strings() = std::move(strings); }

std::optional<std::string> TranslationSource::Get(std::string_view id) {
  const auto& strings = Strings();
  const auto it = strings.find(id);
  if (it == strings.end()) return std::nullopt;
  // Returns a copy, so the result outlives a later Set or Clear. An id stored with an empty text
  // yields an empty string, not nullopt.
  return it->second;
}

void TranslationSource::Clear() { Strings().clear(); }

std::size_t TranslationSource::Count() { return Strings().size(); }

}  // namespace XUI
