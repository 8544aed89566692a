/*
 * Converts bytes to hex or caller-formatted text, decodes UTF-8 leniently and writes 32-bit
 * integers into byte buffers. The overloads taking an offset and count validate them through
 * CheckRange, then pass a subspan to the whole-span version. Caller-supplied formats must pass
 * IsByteFormat before they reach snprintf.
 */
#include "core/ByteHelper.h"

#include "core/Exception.h"

#include <cstdio>
#include <cstring>

namespace OrvModel {

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Checks that (offset, count) lies within `size` bytes.
void CheckRange(const char* operation, std::size_t size, int offset, int count) {
  // The signs are tested first, so the casts cannot turn a negative into a huge value; adding as
  // size_t keeps two large ints from overflowing. An empty range at the very end is accepted.
  if (offset < 0 || count < 0 ||
      static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > size) {
    throw ArgumentException(std::string(operation) + ": the range at " + std::to_string(offset) +
                            " of " + std::to_string(count) + " bytes is outside the " +
                            std::to_string(size) + " bytes given");
  }
}

// Whether `format` is text around at most one integer conversion, so that passing one int to
// snprintf is well-defined whatever the caller gave.
bool IsByteFormat(std::string_view format) {
  // Skips a run of digits and returns its length. The callers allow two at most, which limits
  // width and precision to 99.
  auto digits = [&](std::size_t& i) {
    const std::size_t start = i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    return i - start;
  };
  int conversions = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A zero byte would end the C string early for snprintf, and strchr would match it as the
    // terminator of its set.
    if (format[i] == '\0') return false;
    if (format[i] != '%') continue;
    // "%%" prints a percent sign and takes no argument, so it is not counted.
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && format[i] != '\0' && std::strchr("-+ #0", format[i])) ++i;
    if (digits(i) > 2) return false;
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (digits(i) > 2) return false;
    }
    // For "%02x" the flag loop takes the 0, digits takes the 2, and x is accepted here. A length
    // modifier as in "%ld", or a "*" width, stops at this test and is refused, since just one int
    // is passed.
    if (i >= format.size() || format[i] == '\0' || !std::strchr("diouxXc", format[i])) {
      return false;
    }
    ++conversions;
  }
  return conversions <= 1;
}

void AppendHex(std::string& text, uint8_t b) {
  // The high nibble comes first: 0x3F gives "3F".
  text += kUpperDigits[b >> 4];
  text += kUpperDigits[b & 0x0F];
}

}  // namespace

std::string ByteHelper::ToHex(uint8_t b) {
  std::string text;
  AppendHex(text, b);
  return text;
}

std::string ByteHelper::ToHex(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) AppendHex(text, b);
  return text;
}

std::string ByteHelper::ToHex(std::span<const uint8_t> bytes, std::string_view format) {
  if (!IsByteFormat(format)) {
    throw ArgumentException("ToHex: not a format for one byte: \"" + std::string(format) + "\"");
  }
  const std::string f(format);
  std::string text;
  for (const uint8_t b : bytes) {
    // The first call only measures and the second writes. With "%02x" the bytes 10 and 255 become
    // "0aff".
    const int length = std::snprintf(nullptr, 0, f.c_str(), static_cast<int>(b));
    if (length <= 0) continue;
    const std::size_t start = text.size();
    // One extra byte makes room for the zero that snprintf writes after the text.
    text.resize(start + static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data() + start, static_cast<std::size_t>(length) + 1, f.c_str(),
                  static_cast<int>(b));
    text.pop_back();  // the terminating zero
  }
  return text;
}

std::string ByteHelper::ToHex(std::span<const uint8_t> bytes, int offset, int count) {
  CheckRange("ToHex", bytes.size(), offset, count);
  return ToHex(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
}

std::string ByteHelper::ToStr(std::span<const uint8_t> bytes) { return Utf8ToStr(bytes); }

std::string ByteHelper::ToStr(std::span<const uint8_t> bytes, int index, int count) {
  CheckRange("ToStr", bytes.size(), index, count);
  return Utf8ToStr(bytes.subspan(static_cast<std::size_t>(index), static_cast<std::size_t>(count)));
}

std::string ByteHelper::Utf8ToStr(std::span<const uint8_t> bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const uint8_t lead = bytes[i];
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte (no overlong forms, no
    // surrogates, nothing above U+10FFFF).
    std::size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After E0, a second byte below A0 would encode a value under U+0800, which belongs in two
      // bytes; after ED, one above 9F would reach the surrogates.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // After F0, a second byte below 90 would encode a value under U+10000; after F4, one above
      // 8F would pass U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Each maximal well-formed prefix of a broken sequence becomes one replacement character.
    std::size_t valid = length == 0 ? 0 : 1;
    // Only the second byte has a narrowed range; later ones need just the 10xxxxxx pattern. For E2
    // 82 41, valid stops at 2, so one replacement is written and 41 is then read afresh as "A".
    if (valid && i + 1 < size && bytes[i + 1] >= low && bytes[i + 1] <= high) {
      valid = 2;
      while (valid < length && i + valid < size && (bytes[i + valid] & 0xC0) == 0x80) ++valid;
    }
    if (length != 0 && valid == length) {
      text.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    } else {
      text += replacement;
    }
    // A byte that cannot start a sequence still advances by one, so the loop ends on every input.
    i += valid == 0 ? 1 : valid;
  }
  return text;
}

std::string ByteHelper::Utf8ToStr(std::span<const uint8_t> bytes, int index, int count) {
  CheckRange("Utf8ToStr", bytes.size(), index, count);
  return Utf8ToStr(bytes.subspan(static_cast<std::size_t>(index), static_cast<std::size_t>(count)));
}

void ByteHelper::WriteTo(std::span<uint8_t> bytes, int offset, uint32_t num) {
  // Checked before the first write, so a refused call leaves the buffer unchanged.
  CheckRange("WriteTo", bytes.size(), offset, 4);
  for (std::size_t i = 0; i < 4; ++i) {
    // Lowest byte first, whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
    bytes[static_cast<std::size_t>(offset) + i] = static_cast<uint8_t>(num >> (8 * i));
  }
}

}  // namespace OrvModel
