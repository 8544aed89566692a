#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace OrvModel {

// Byte-array helpers: hexadecimal text, text decoding, little-endian writes. Ranges given as
// (offset, count) are checked: a negative value or a range past the end is an ArgumentException.
class ByteHelper {
 public:
  // The byte as two upper-case hexadecimal digits.
  static std::string ToHex(uint8_t b);
  // Every byte as two upper-case hexadecimal digits, concatenated without separator.
  static std::string ToHex(std::span<const uint8_t> bytes);
  // Every byte formatted with `format`, concatenated. `format` is a printf format for one byte,
  // such as "%02x" (lower-case pairs) or "%d,": text around one integer conversion (d, i, u, o,
  // x, X or c, with flags, width up to 99 and precision), "%%" for a percent sign. Any other
  // format is an ArgumentException.
  static std::string ToHex(std::span<const uint8_t> bytes, std::string_view format);
  // The bytes offset to offset + count - 1 as two upper-case digits each.
  static std::string ToHex(std::span<const uint8_t> bytes, int offset, int count);

  // The bytes decoded with the platform's default text encoding (UTF-8, as Utf8ToStr).
  static std::string ToStr(std::span<const uint8_t> bytes);
  // The bytes index to index + count - 1 decoded with the platform's default text encoding.
  static std::string ToStr(std::span<const uint8_t> bytes, int index, int count);
  // The bytes decoded as UTF-8. Each ill-formed sequence becomes U+FFFD, so the result is
  // always valid UTF-8.
  static std::string Utf8ToStr(std::span<const uint8_t> bytes);
  // The bytes index to index + count - 1 decoded as UTF-8 (see above).
  static std::string Utf8ToStr(std::span<const uint8_t> bytes, int index, int count);

  // Writes `num` into bytes[offset] to bytes[offset + 3], least significant byte first. A write
  // that does not fit is an ArgumentException and leaves the bytes unchanged.
  static void WriteTo(std::span<uint8_t> bytes, int offset, uint32_t num);
};

}  // namespace OrvModel
