#pragma once

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace OrvModel {

// A bundle name and an asset name, looked up as the lower-cased asset key "bundle/asset"
// without building that string. An asset name holding "/" (none is valid) finds nothing.
struct AssetKeyParts {
  std::string_view bundle;
  std::string_view asset;
};

// Hash and equality of asset keys that accept whole keys (std::string, std::string_view) and
// AssetKeyParts alike. A whole key is hashed as its two parts, split at its last "/", each with
// ASCII capitals folded to lower case eight bytes at a time, so that both forms of one key hash
// alike without a copy; stored keys are lower case already, so folding them changes nothing.
struct AssetKeyHash {
  using is_transparent = void;
  // Combine ends in a full mix, so the table need not mix again.
  using is_avalanching = void;

  std::size_t operator()(std::string_view key) const noexcept {
    const std::size_t slash = key.rfind('/');
    if (slash == std::string_view::npos) return Combine(Part(key), Part({}), 0);
    return Combine(Part(key.substr(0, slash)), Part(key.substr(slash + 1)), 1);
  }
  std::size_t operator()(const AssetKeyParts& key) const noexcept {
    return Combine(Part(key.bundle), Part(key.asset), 1);
  }

  // Eight bytes with ASCII capitals lower-cased: the high bit of each byte marks whether it lies
  // in 'A'..'Z' (non-ASCII bytes excluded), and that mark shifted down is the 0x20 to add.
  [[gnu::always_inline]] static uint64_t Fold(uint64_t word) noexcept {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const uint64_t low7 = word & ~kHigh;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    const uint64_t aboveZ = low7 + (0x7F - 'Z') * kOnes;
    return word | (((atLeastA ^ aboveZ) & ~word & kHigh) >> 2);
  }
  // The `n` (at most 8) bytes at `p` as a little-endian word, zero above them. Short tails are
  // read as two overlapping pieces instead of a copy of variable length, which is a call.
  [[gnu::always_inline]] static uint64_t Load(const char* p, std::size_t n) noexcept {
    if (n >= 4) {
      if (n == 8) return Fixed<uint64_t>(p);
      return uint64_t{Fixed<uint32_t>(p)} | (uint64_t{Fixed<uint32_t>(p + n - 4)} << ((n - 4) * 8));
    }
    if (n == 0) return 0;
    const auto byte = [p](std::size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    return byte(0) | (byte(n / 2) << (n / 2 * 8)) | (byte(n - 1) << ((n - 1) * 8));
  }

 private:
  template <class T>
  static T Fixed(const char* p) noexcept {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  // Inlined, as the other steps of a lookup: it is a handful of words, and a call per step costs
  // as much as the work.
  [[gnu::always_inline]] static uint64_t Part(std::string_view text) noexcept {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    uint64_t h = text.size() * kMul;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) h = (h ^ Fold(Load(text.data() + i, 8))) * kMul;
    if (i < text.size()) h = (h ^ Fold(Load(text.data() + i, text.size() - i))) * kMul;
    return h ^ (h >> 29);
  }
  static std::size_t Combine(uint64_t bundle, uint64_t asset, uint64_t hasSlash) noexcept {
    uint64_t h = (bundle * 0xC2B2AE3D27D4EB4FULL) ^ asset ^ hasSlash;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }
};

struct AssetKeyEqual {
  using is_transparent = void;

  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  bool operator()(const AssetKeyParts& parts, std::string_view key) const noexcept { return Equal(key, parts); }
  bool operator()(std::string_view key, const AssetKeyParts& parts) const noexcept { return Equal(key, parts); }

 private:
  // Whether the stored (lower-case) key is the folded "bundle/asset".
  [[gnu::always_inline]] static bool Equal(std::string_view key, const AssetKeyParts& parts) noexcept {
    const std::size_t b = parts.bundle.size();
    if (key.size() != b + 1 + parts.asset.size() || key[b] != '/') return false;
    return FoldedEqual(key.data(), parts.bundle) && FoldedEqual(key.data() + b + 1, parts.asset);
  }
  [[gnu::always_inline]] static bool FoldedEqual(const char* stored, std::string_view text) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      if (AssetKeyHash::Load(stored + i, 8) != AssetKeyHash::Fold(AssetKeyHash::Load(text.data() + i, 8))) return false;
    }
    const std::size_t rest = text.size() - i;
    return rest == 0 ||
           AssetKeyHash::Load(stored + i, rest) == AssetKeyHash::Fold(AssetKeyHash::Load(text.data() + i, rest));
  }
};

// The asset cache's table: asset key to value, searchable by key view or by AssetKeyParts.
template <class V>
using AssetKeyTable = boost::unordered_flat_map<std::string, V, AssetKeyHash, AssetKeyEqual>;

}  // namespace OrvModel
