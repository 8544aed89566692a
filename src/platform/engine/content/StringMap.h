#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Engine {

// Hash for string keys that also accepts string_view, so lookups by view allocate nothing.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// A map from string keys, searchable with std::string_view.
template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace Engine
