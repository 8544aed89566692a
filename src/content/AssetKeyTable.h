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

// A name of at most 16 bytes with ASCII capitals lower-cased, as two words: the first eight
// bytes and the last eight (overlapping when shorter than 16; `last` is 0 up to 8 bytes).
struct FoldedName {
  static constexpr std::size_t MaxSize = 16;
  uint64_t first;
  uint64_t last;
  std::size_t size;
};

// AssetKeyParts folded once, for names of at most 16 bytes each: the hash and the compare both
// use the words, so a lookup reads and folds each name once.
struct FoldedAssetKey {
  FoldedName bundle;
  FoldedName asset;
};

// Hash and equality of asset keys that accept whole keys (std::string, std::string_view),
// AssetKeyParts and FoldedAssetKey alike. A whole key is hashed as its two parts, split at its
// last "/", each with ASCII capitals folded to lower case eight bytes at a time, so that every
// form of one key hashes alike without a copy; stored keys are lower case already, so folding
// them changes nothing.
struct AssetKeyHash {
  using is_transparent = void;
  // Combine ends in a full mix, so the table need not mix again.
  using is_avalanching = void;

  std::size_t operator()(std::string_view key) const noexcept {
    const std::size_t slash = key.rfind('/');
    if (slash == std::string_view::npos) return Combine(Part(key, kBundleSeed), Part(std::string_view(), kAssetSeed), 0);
    return Combine(Part(key.substr(0, slash), kBundleSeed), Part(key.substr(slash + 1), kAssetSeed), 1);
  }
  [[gnu::always_inline]] std::size_t operator()(const AssetKeyParts& key) const noexcept {
    return Combine(Part(key.bundle, kBundleSeed), Part(key.asset, kAssetSeed), 1);
  }
  [[gnu::always_inline]] std::size_t operator()(const FoldedAssetKey& key) const noexcept {
    return Combine(Part(key.bundle, kBundleSeed), Part(key.asset, kAssetSeed), 1);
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
      if (n == 8) return Load8(p);
      return uint64_t{Fixed<uint32_t>(p)} | (uint64_t{Fixed<uint32_t>(p + n - 4)} << ((n - 4) * 8));
    }
    if (n == 0) return 0;
    const auto byte = [p](std::size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    return byte(0) | (byte(n / 2) << (n / 2 * 8)) | (byte(n - 1) << ((n - 1) * 8));
  }
  [[gnu::always_inline]] static uint64_t Load8(const char* p) noexcept { return Fixed<uint64_t>(p); }
  // A name taken exactly as given (no folding), hashed as one part is: for tables of names.
  [[gnu::always_inline]] static std::size_t Exact(std::string_view text) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    const uint64_t h = kBundleSeed ^ (n * kWordKey1);
    if (n <= 8) return Mix(Load(p, n) ^ kWordKey0, h);
    if (n <= 16) return Mix(Load8(p) ^ kWordKey0, Load8(p + n - 8) ^ h);
    return LongPart<false>(p, n, h);
  }
  // The words of a name of at most FoldedName::MaxSize bytes.
  [[gnu::always_inline]] static FoldedName FoldName(std::string_view text) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n <= 8) return {Fold(Load(p, n)), 0, n};
    return {Fold(Load8(p)), Fold(Load8(p + n - 8)), n};
  }

 private:
  static constexpr uint64_t kBundleSeed = 0x9E3779B97F4A7C15ULL;
  static constexpr uint64_t kAssetSeed = 0xC2B2AE3D27D4EB4FULL;
  static constexpr uint64_t kWordKey0 = 0xA0761D6478BD642FULL;
  static constexpr uint64_t kWordKey1 = 0xE7037ED1A0B428DBULL;

  template <class T>
  static T Fixed(const char* p) noexcept {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  // The 128-bit product of two words folded to 64 bits: one multiplication mixes two words.
  [[gnu::always_inline]] static uint64_t Mix(uint64_t a, uint64_t b) noexcept {
    __extension__ typedef unsigned __int128 Wide;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
  }
  // One name: up to 16 bytes (nearly every name) are its two folded words and one
  // multiplication; longer names take one more per 16 bytes in a loop of their own. The length
  // goes into the mix, so the overlap cannot make two names of different length alike.
  [[gnu::always_inline]] static uint64_t Part(const FoldedName& name, uint64_t seed) noexcept {
    return Mix(name.first ^ kWordKey0, name.last ^ seed ^ (name.size * kWordKey1));
  }
  [[gnu::always_inline]] static uint64_t Part(std::string_view text, uint64_t seed) noexcept {
    if (text.size() <= FoldedName::MaxSize) return Part(FoldName(text), seed);
    return LongPart<true>(text.data(), text.size(), seed ^ (text.size() * kWordKey1));
  }
  template <bool Folded>
  static uint64_t LongPart(const char* p, std::size_t n, uint64_t h) noexcept {
    const auto word = [](const char* at) { return Folded ? Fold(Load8(at)) : Load8(at); };
    while (n > 16) {
      h = Mix(word(p) ^ kWordKey0, word(p + 8) ^ h);
      p += 16;
      n -= 16;
    }
    // 1 to 16 bytes are left; when fewer than 9, the first word is read from the bytes before.
    const char* last = p + n - 8;
    const char* first = n > 8 ? p : last - 8;
    return Mix(word(first) ^ kWordKey0, word(last) ^ h);
  }
  [[gnu::always_inline]] static std::size_t Combine(uint64_t bundle, uint64_t asset, uint64_t hasSlash) noexcept {
    return static_cast<std::size_t>(Mix(bundle ^ kWordKey1, asset ^ hasSlash ^ kWordKey0));
  }
};

struct AssetKeyEqual {
  using is_transparent = void;

  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  [[gnu::always_inline]] bool operator()(const AssetKeyParts& parts, std::string_view key) const noexcept {
    return Equal(key, parts);
  }
  [[gnu::always_inline]] bool operator()(std::string_view key, const AssetKeyParts& parts) const noexcept {
    return Equal(key, parts);
  }
  [[gnu::always_inline]] bool operator()(const FoldedAssetKey& folded, std::string_view key) const noexcept {
    return Equal(key, folded);
  }
  [[gnu::always_inline]] bool operator()(std::string_view key, const FoldedAssetKey& folded) const noexcept {
    return Equal(key, folded);
  }

 private:
  // Whether the stored (lower-case) key is the folded "bundle/asset".
  [[gnu::always_inline]] static bool Equal(std::string_view key, const AssetKeyParts& parts) noexcept {
    const std::size_t b = parts.bundle.size();
    if (key.size() != b + 1 + parts.asset.size() || key[b] != '/') return false;
    return FoldedEqual(key.data(), parts.bundle) && FoldedEqual(key.data() + b + 1, parts.asset);
  }
  [[gnu::always_inline]] static bool Equal(std::string_view key, const FoldedAssetKey& folded) noexcept {
    const std::size_t b = folded.bundle.size;
    if (key.size() != b + 1 + folded.asset.size || key[b] != '/') return false;
    return StoredEqual(key.data(), folded.bundle) && StoredEqual(key.data() + b + 1, folded.asset);
  }
  // Whether the `name.size` stored bytes at `stored` are the folded name.
  [[gnu::always_inline]] static bool StoredEqual(const char* stored, const FoldedName& name) noexcept {
    if (name.size <= 8) return AssetKeyHash::Load(stored, name.size) == name.first;
    return ((AssetKeyHash::Load8(stored) ^ name.first) | (AssetKeyHash::Load8(stored + name.size - 8) ^ name.last)) == 0;
  }
  // Whether `text` folded equals the bytes at `stored`.
  [[gnu::always_inline]] static bool FoldedEqual(const char* stored, std::string_view text) noexcept {
    if (text.size() <= FoldedName::MaxSize) return StoredEqual(stored, AssetKeyHash::FoldName(text));
    return LongFoldedEqual(stored, text.data(), text.size());
  }
  static bool LongFoldedEqual(const char* stored, const char* p, std::size_t n) noexcept {
    uint64_t differ = 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      differ |= AssetKeyHash::Load8(stored + i) ^ AssetKeyHash::Fold(AssetKeyHash::Load8(p + i));
    }
    differ |= AssetKeyHash::Load8(stored + n - 8) ^ AssetKeyHash::Fold(AssetKeyHash::Load8(p + n - 8));
    return differ == 0;
  }
};

// Hash and equality of names taken exactly as given, searchable by std::string_view: a name of
// up to 16 bytes is hashed with one multiplication and compared as two words, without a call.
struct NameHash {
  using is_transparent = void;
  using is_avalanching = void;
  [[gnu::always_inline]] std::size_t operator()(std::string_view name) const noexcept {
    return AssetKeyHash::Exact(name);
  }
};

struct NameEqual {
  using is_transparent = void;
  [[gnu::always_inline]] bool operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n <= 8) return AssetKeyHash::Load(a.data(), n) == AssetKeyHash::Load(b.data(), n);
    if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
    return ((AssetKeyHash::Load8(a.data()) ^ AssetKeyHash::Load8(b.data())) |
            (AssetKeyHash::Load8(a.data() + n - 8) ^ AssetKeyHash::Load8(b.data() + n - 8))) == 0;
  }
};

// The asset cache's table: asset key to value, searchable by key view, AssetKeyParts or
// FoldedAssetKey.
template <class V>
using AssetKeyTable = boost::unordered_flat_map<std::string, V, AssetKeyHash, AssetKeyEqual>;

}  // namespace OrvModel
