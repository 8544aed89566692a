/*
 * Turns numbers into text and text into bytes, and fills numbered placeholders. Fmt converts its
 * arguments with ToText first and hands the finished strings to FormatIndexed, which scans the
 * template once, left to right, and copies each argument in without looking for braces inside it.
 * Both floating-point overloads share ShortestText and differ in the type they print and the digit
 * limit they pass. Malformed hexadecimal input or a malformed template ends in an
 * ArgumentException, and no state is kept between calls.
 */
#include "core/StringHelper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace OrvModel {

namespace {

// The value of one hexadecimal digit, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Lays out the shortest round-trip digits of a number the way the runtime's texts show numbers:
// plain decimal while the point stays within `precision` digits (or the number's own digit
// count, if larger) and the value is at least 0.0001, otherwise "d.dddE+XX".
template <class F>
std::string ShortestText(F value, int precision) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";

  char buffer[64];
  // Without a precision argument, to_chars writes the fewest digits that read back to the same F:
  // 1234.5 becomes 1.2345e+03.
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));

  std::string text;
  std::size_t pos = 0;
  if (scientific[0] == '-') {
    text += '-';
    pos = 1;
  }
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e; ++i) {
    if (scientific[i] != '.') digits += scientific[i];
  }
  // atoi accepts the plus sign of an exponent such as +03, which from_chars would reject; the copy
  // supplies the terminating zero it needs.
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  const int count = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point

  // 1234.5 has 5 digits and point 4, so it stays plain. 1e15 as a double has point 16, above the
  // limit of 15, and becomes 1E+15. Point -3 is 0.0001, still plain.
  if (point > std::max(count, precision) || point < -3) {
    text += digits[0];
    if (count > 1) text += '.' + digits.substr(1);
    text += exponent < 0 ? "E-" : "E+";
    const std::string magnitude = std::to_string(std::abs(exponent));
    if (magnitude.size() < 2) text += '0';
    text += magnitude;
  } else if (point <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    text += digits + std::string(static_cast<std::size_t>(point - count), '0');
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point)) + '.' +
            digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

}  // namespace

std::vector<uint8_t> StringHelper::ToBytes(std::string_view str) {
  return std::vector<uint8_t>(str.begin(), str.end());
}

std::vector<uint8_t> StringHelper::ToByteArray(std::string_view str) { return ToBytes(str); }

std::vector<uint8_t> StringHelper::ToUtf8(std::string_view str) { return ToBytes(str); }

std::vector<uint8_t> StringHelper::HexToBytes(std::string_view hexString) {
  // An even length keeps the read of hexString[i + 1] below inside the text; empty input passes
  // and gives no bytes.
  if (hexString.size() % 2 != 0) {
    throw ArgumentException(
        Fmt("The binary key cannot have an odd number of digits: {0}", hexString));
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(hexString.size() / 2);
  for (std::size_t i = 0; i < hexString.size(); i += 2) {
    const int high = HexDigit(hexString[i]);
    const int low = HexDigit(hexString[i + 1]);
    if (high < 0 || low < 0) {
      throw ArgumentException(
          Fmt("The binary key contains a character that is not a hexadecimal digit: {0}",
              hexString));
    }
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::string StringHelper::ToText(double value) { return ShortestText(value, 15); }

// Widening to double first would show the rounding error of the float: 0.1f would no longer print
// as 0.1.
std::string StringHelper::ToText(float value) { return ShortestText(value, 7); }

std::string StringHelper::FormatIndexed(std::string_view text, std::span<const std::string> args) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The jump to `close` below steps over the brace that ends a placeholder, so one met here is
    // half of a pair or an error.
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        result += '}';
        ++i;
        continue;
      }
      throw ArgumentException("Fmt: unmatched '}' at position " + std::to_string(i) +
                              " in: " + std::string(text));
    }
    if (c != '{') {
      result += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      result += '{';
      ++i;
      continue;
    }
    const std::size_t close = text.find('}', i + 1);
    const std::string_view item =
        close == std::string_view::npos ? std::string_view() : text.substr(i + 1, close - i - 1);
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), index);
    // Parsing must consume the whole item, so {0:x} fails at the colon. The empty test covers both
    // {} and a missing closing brace, and after it `close` is a real position.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size()) {
      throw ArgumentException("Fmt: invalid placeholder at position " + std::to_string(i) +
                              " (only {0}, {1}... are supported) in: " + std::string(text));
    }
    if (index >= args.size()) {
      throw ArgumentException("Fmt: placeholder {" + std::string(item) + "} has no argument (" +
                              std::to_string(args.size()) + " given) in: " + std::string(text));
    }
    result += args[index];
    i = close;
  }
  return result;
}

}  // namespace OrvModel
