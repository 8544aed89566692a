/*
 * Converts AppType flag sets to stored text and back, and tests them for overlap. Writing breaks a
 * value down greedily against a member list sorted by bit pattern; reading ORs the parts together
 * again, so text from ToText yields the same bits.
 */
#include "net/records/AppTypeHelper.h"

#include "core/EnumHelper.h"

#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

namespace OrvModel {

namespace {

uint32_t Bits(AppType value) { return static_cast<uint32_t>(value); }

// The named members other than None, largest bit pattern first.
const std::vector<std::pair<uint32_t, std::string_view>>& MembersLargestFirst() {
  // Built once, on the first call, and shared afterwards.
  static const auto members = [] {
    std::vector<std::pair<uint32_t, std::string_view>> list;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<AppType>>([&](auto member) {
      if (member.value != AppType::None) list.emplace_back(Bits(member.value), member.name);
    });
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return list;
  }();
  return members;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<AppType> AppTypeHelper::GetServerTypes() { return {AppType::Manager, AppType::Realm, AppType::Gate}; }

bool AppTypeHelper::Is(AppType a, AppType b) { return (Bits(a) & Bits(b)) != 0; }

std::string AppTypeHelper::ToText(AppType value) {
  const auto exact = EnumHelper::NameOf(value);
  if (!exact.empty()) return std::string(exact);
  uint32_t rest = Bits(value);
  std::vector<std::string_view> names;
  // Larger patterns go first so that a combined member takes its bits before its parts can. With
  // members 1, 2 and 3, the value 7 takes 3, leaves 4 unnamed, and ends as the text "7".
  for (const auto& [bits, name] : MembersLargestFirst()) {
    if ((rest & bits) != bits) continue;
    names.push_back(name);
    rest &= ~bits;
  }
  if (rest != 0) return std::to_string(static_cast<int32_t>(value));
  std::string text;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!text.empty()) text += ", ";
    text += *it;
  }
  return text;
}

std::optional<AppType> AppTypeHelper::FromText(std::string_view text) {
  const std::string_view whole = Trim(text);
  if (whole.empty()) return std::nullopt;
  int32_t number = 0;
  const char* end = whole.data() + whole.size();
  // A number counts only when it fills the whole text. The signed type matches what ToText writes,
  // so "-1" gives all 32 bits.
  if (const auto [ptr, ec] = std::from_chars(whole.data(), end, number); ec == std::errc() && ptr == end) {
    return static_cast<AppType>(number);
  }
  uint32_t bits = 0;
  for (std::string_view rest = whole;;) {
    const auto comma = rest.find(',');
    AppType member{};
    // One unknown name rejects the whole text, whatever was collected before it.
    if (!EnumHelper::TryFromString(Trim(rest.substr(0, comma)), member)) return std::nullopt;
    bits |= Bits(member);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return static_cast<AppType>(bits);
}

}  // namespace OrvModel
