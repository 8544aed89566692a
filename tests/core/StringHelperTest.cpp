/*
 * Pins down the exact bytes, texts and error messages that StringHelper produces. Most tests walk
 * a table of inputs and expected outputs, and the refusal tests go through a helper that turns a
 * raised ArgumentException into its message so the wording can be compared. Number texts are also
 * parsed back to show that no precision is lost. The small types declared first exist to give Fmt
 * an enum, an object and a streamable struct to print.
 */
#include "core/StringHelper.h"

#include <boost/describe/enum.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace OrvModel;

namespace {

enum class Weather { Sunny = 1, Rainy = 2 };
// Describing the enum makes its enumerator names available to code, which is how Fmt can print
// Rainy instead of 2.
BOOST_DESCRIBE_ENUM(Weather, Sunny, Rainy)

class Named : public Object {
 public:
  std::string ToString() const override { return "named-object"; }
};

struct Point {
  int x = 0;
  int y = 0;
};
// Point has no ToString, so this operator is what gives Fmt a text for it.
std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << '(' << p.x << ',' << p.y << ')';
}

using Bytes = std::vector<uint8_t>;

// The message of the ArgumentException that `call` raises; fails the test when it raises none.
template <class F>
std::string ArgumentErrorOf(F call) {
  try {
    call();
  } catch (const ArgumentException& e) {
    return e.Message();
  }
  // ADD_FAILURE records the failure and carries on; FAIL would not compile here, because it
  // returns without a value from a function that must return a string.
  ADD_FAILURE() << "no ArgumentException was raised";
  return {};
}

}  // namespace

TEST(StringHelperTest, TextsBecomeTheirUtf8Bytes) {
  const Bytes cat = {0xE7, 0x8C, 0xAB, 'a'};
  EXPECT_EQ(StringHelper::ToBytes("猫a"), cat);
  EXPECT_EQ(StringHelper::ToByteArray("猫a"), cat);
  EXPECT_EQ(StringHelper::ToUtf8("猫a"), cat);
  // The length is passed explicitly because a plain literal would end at the embedded zero, and
  // that zero must survive.
  EXPECT_EQ(StringHelper::ToUtf8(std::string("a\0b", 3)), (Bytes{'a', 0, 'b'}));
  EXPECT_TRUE(StringHelper::ToBytes("").empty());
}

TEST(StringHelperTest, HexToBytesReadsPairsOfDigitsOfEitherCase) {
  struct Case {
    std::string hex;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"0aFF", {10, 255}},
      {"", {}},
      {"00", {0}},
      {"7f80Ab", {0x7F, 0x80, 0xAB}},
  };
  for (const auto& c : cases) EXPECT_EQ(StringHelper::HexToBytes(c.hex), c.bytes) << c.hex;
}

TEST(StringHelperTest, HexToBytesRefusesOddLengthsAndNonDigitsNamingTheInput) {
  EXPECT_EQ(ArgumentErrorOf([] { StringHelper::HexToBytes("abc"); }),
            "The binary key cannot have an odd number of digits: abc");
  // Each input has an even length, so it passes the length check and reaches the digit check.
  // Prefixes, signs and blanks, which strtol-style parsers accept, are refused as well.
  for (const std::string bad : {"0g", "0x1f", " 1", "+1", "1-"}) {
    EXPECT_EQ(ArgumentErrorOf([&] { StringHelper::HexToBytes(bad); }),
              "The binary key contains a character that is not a hexadecimal digit: " + bad);
  }
}

TEST(StringHelperTest, FmtReplacesNumberedPlaceholdersWithTheArgumentsText) {
  Named named;
  Ref<Named> none;
  const char* nullText = nullptr;
  EXPECT_EQ(StringHelper::Fmt("AddComponent, component already exist, id: {0}, component: {1}",
                              int64_t{-42}, std::string("TimerComponent")),
            "AddComponent, component already exist, id: -42, component: TimerComponent");
  EXPECT_EQ(StringHelper::Fmt("{1}{0}{1}", "a", 'b'), "bab");
  // Doubled braces stand for one literal brace, so {{{0}}} reads as {{, then {0}, then }} and
  // gives {7}.
  EXPECT_EQ(StringHelper::Fmt("{{0}} {{{0}}} }}", 7), "{0} {7} }");
  EXPECT_EQ(StringHelper::Fmt("no placeholders", 1, 2), "no placeholders");
  EXPECT_EQ(StringHelper::Fmt("{0} {1}", true, false), "True False");
  // The 8-bit values must print as numbers; a plain stream insertion would write them as
  // characters.
  EXPECT_EQ(StringHelper::Fmt("{0} {1} {2}", int8_t{-5}, uint8_t{200},
                              std::numeric_limits<uint64_t>::max()),
            "-5 200 18446744073709551615");
  // The value 9 has no enumerator, so its number is printed instead of a name.
  EXPECT_EQ(StringHelper::Fmt("{0} {1}", Weather::Rainy, static_cast<Weather>(9)), "Rainy 9");
  // An empty Ref and a null char pointer both print as empty text rather than failing.
  EXPECT_EQ(StringHelper::Fmt("[{0}][{1}][{2}]", named, none, nullText),
            "[named-object][][]");
  EXPECT_EQ(StringHelper::Fmt("{0}", Point{1, 2}), "(1,2)");
  EXPECT_EQ(StringHelper::Fmt("动作播放失败: {0}", "跑"), "动作播放失败: 跑");

  const auto error = StringHelper::Fmt("failed: {0}", std::runtime_error("disk full"));
  // The exception prints as its type name, with a dot in place of the two colons, followed by its
  // message.
  EXPECT_EQ(error, "failed: std.runtime_error: disk full");
}

TEST(StringHelperTest, FmtRefusesPlaceholdersItCannotFill) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"{2}", "Fmt: placeholder {2} has no argument (2 given) in: {2}"},
      {"a {", "Fmt: invalid placeholder at position 2 (only {0}, {1}... are supported) in: a {"},
      {"{x}", "Fmt: invalid placeholder at position 0 (only {0}, {1}... are supported) in: {x}"},
      {"{}", "Fmt: invalid placeholder at position 0 (only {0}, {1}... are supported) in: {}"},
      {"{-1}", "Fmt: invalid placeholder at position 0 (only {0}, {1}... are supported) in: {-1}"},
      {"{0,5}",
       "Fmt: invalid placeholder at position 0 (only {0}, {1}... are supported) in: {0,5}"},
      {"{0:X}",
       "Fmt: invalid placeholder at position 0 (only {0}, {1}... are supported) in: {0:X}"},
      {"a } b", "Fmt: unmatched '}' at position 2 in: a } b"},
  };
  for (const auto& c : cases) {
    // Two arguments are given, so {2} is the first index out of range. Positions count from zero:
    // in "a {" the brace is at 2.
    EXPECT_EQ(ArgumentErrorOf([&] { StringHelper::Fmt(c.text, 1, 2); }), c.message) << c.text;
  }
}

TEST(StringHelperTest, FloatingPointTextIsTheShortestThatReadsBackEqual) {
  struct Case {
    double value;
    std::string text;
  };
  // Magnitude alone does not select the exponent form: 1e15 becomes 1E+15, while the larger
  // 1234567890123456 stays plain.
  const std::vector<Case> doubles = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {-60, "-60"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100, "100"},
      {123456789012345, "123456789012345"},
      {1e15, "1E+15"},
      {1234567890123456, "1234567890123456"},
      {1.23e17, "1.23E+17"},
      {1.7976931348623157e308, "1.7976931348623157E+308"},
      {0.0001, "0.0001"},
      {0.00001234, "1.234E-05"},
      {5e-324, "5E-324"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : doubles) EXPECT_EQ(StringHelper::ToText(c.value), c.text) << c.text;

  struct FloatCase {
    float value;
    std::string text;
  };
  // Floats need their own shortest form: 0.1f widened to double would need many more digits than
  // 0.1 to read back equal.
  const std::vector<FloatCase> floats = {
      {0.1f, "0.1"},
      {16777216.0f, "16777216"},
      {1e7f, "1E+07"},
      {3.4028235e38f, "3.4028235E+38"},
      {1.17549435e-38f, "1.1754944E-38"},
  };
  for (const auto& c : floats) EXPECT_EQ(StringHelper::ToText(c.value), c.text) << c.text;
  EXPECT_EQ(StringHelper::Fmt("{0}|{1}", 0.1f, 2.25), "0.1|2.25");

  // The texts read back to the same value.
  for (const auto& c : doubles) {
    // NaN never compares equal, not even to itself, so values that are not finite are left out of
    // the round trip.
    if (!std::isfinite(c.value)) continue;
    // Negative zero equals zero in this comparison, so only the text check above covers its sign.
    EXPECT_EQ(std::strtod(c.text.c_str(), nullptr), c.value) << c.text;
  }
}
