#pragma once

#include "config/AppType.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// Operations on the AppType flags of server process kinds.
class AppTypeHelper {
 public:
  // A new list holding Manager, Realm and Gate, in this order.
  static std::vector<AppType> GetServerTypes();
  // True when a and b share at least one flag.
  static bool Is(AppType a, AppType b);

  // The stored text of a value: the member name when one has exactly this value ("Gate",
  // "AllServer"), otherwise the names of the flags it is made of, largest members first taken,
  // written in ascending order and joined by ", " ("Realm, Gate", "AllServer, Client"). Bits that
  // no member names make it the decimal number instead.
  static std::string ToText(AppType value);
  // Reads a stored text: member names joined by commas (blanks around them allowed, exact
  // spelling), or a decimal number; none for anything else.
  static std::optional<AppType> FromText(std::string_view text);
};

}  // namespace OrvModel
