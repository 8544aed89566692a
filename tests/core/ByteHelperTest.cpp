/*
 * Pins down how ByteHelper turns bytes into hex or text and stores integers into a byte array. The
 * range overloads share one rule: offset and count must lie inside the array, or an
 * ArgumentException is thrown. Text decoding replaces ill-formed UTF-8 instead of failing, whereas
 * an unsuitable hex format is refused.
 */
#include "core/ByteHelper.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvModel;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// U+FFFD in UTF-8, the character put in place of ill-formed bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

}  // namespace

TEST(ByteHelperTest, ToHexWritesTwoUpperCaseDigitsPerByte) {
  EXPECT_EQ(ByteHelper::ToHex(uint8_t{10}), "0A");
  EXPECT_EQ(ByteHelper::ToHex(uint8_t{0}), "00");
  EXPECT_EQ(ByteHelper::ToHex(Bytes{10, 255}), "0AFF");
  EXPECT_EQ(ByteHelper::ToHex(Bytes{}), "");
  const Bytes bytes = {0x01, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(ByteHelper::ToHex(bytes, 1, 2), "ABCD");
  // An empty range may start right at the end; an offset of 5 with count 0 is refused further
  // down.
  EXPECT_EQ(ByteHelper::ToHex(bytes, 4, 0), "");
  EXPECT_EQ(ByteHelper::ToHex(bytes, 0, 4), "01ABCDEF");
}

TEST(ByteHelperTest, ToHexWithAFormatFormatsEveryByte) {
  struct Case {
    std::string format;
    std::string text;
  };
  // The format is applied to each byte in turn and the results are joined: "%#o" gives 012 for 10
  // and 0377 for 255, hence "0120377".
  const std::vector<Case> cases = {
      {"%02x", "0aff"},      {"%02X", "0AFF"},     {"%d,", "10,255,"},   {"%3d", " 10255"},
      {"%%%02x", "%0a%ff"},  {"%-3u|", "10 |255|"}, {"%#o", "0120377"}, {"%.3d", "010255"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ByteHelper::ToHex(Bytes{10, 255}, c.format), c.text) << c.format;
  }
}

TEST(ByteHelperTest, ToHexRefusesFormatsThatAreNotForOneByte) {
  // Each of these would make snprintf read arguments that were never passed.
  const std::vector<std::string> formats = {"%s",  "%n", "%*d",  "%02x%02x",
                                            "%",   "%ld", "%f",  "%100d",
                                            "%.100d", std::string("%0\0d", 4)};
  // The last format is built with an explicit length of 4 to keep its embedded zero byte, which
  // would otherwise end the string after "%0". Small widths such as "%3d" pass, 100 does not.
  for (const auto& bad : formats) {
    EXPECT_THROW(ByteHelper::ToHex(Bytes{1}, bad), ArgumentException) << bad;
  }
}

TEST(ByteHelperTest, Utf8ToStrDecodesAndReplacesIllFormedSequences) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // A cut-off but so far valid start such as E4 B8 becomes one replacement. Where the second byte
  // already rules the sequence out, as in ED A0 80, each byte gets its own. The literal before "b"
  // is split because b is a hex digit and would extend the \xB8 escape.
  const std::vector<Case> cases = {
      {"猫 cat", "猫 cat"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four-byte character
      {"\xFF", kReplacement},
      {"a\xE4\xB8" "b", "a" + kReplacement + "b"},  // truncated: one replacement
      {"\xE4\xB8", kReplacement},                   // truncated at the end
      {"\xC0\xAF", kReplacement + kReplacement},    // overlong
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // surrogate
      {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
      {"\x80x", kReplacement + "x"},
      {std::string("\0", 1), std::string("\0", 1)},
  };
  for (const auto& c : cases) {
    const Bytes bytes = BytesOf(c.bytes);
    EXPECT_EQ(ByteHelper::Utf8ToStr(bytes), c.text) << ByteHelper::ToHex(bytes);
    EXPECT_EQ(ByteHelper::ToStr(bytes), c.text);
  }
  // The character fills bytes 1 to 3, so a count of 2 cuts off its last byte.
  const Bytes framed = BytesOf("[猫]");
  EXPECT_EQ(ByteHelper::Utf8ToStr(framed, 1, 3), "猫");
  EXPECT_EQ(ByteHelper::ToStr(framed, 1, 2), kReplacement);  // a cut character is not kept
}

TEST(ByteHelperTest, RangesOutsideTheBytesAreArgumentErrors) {
  const Bytes four = {1, 2, 3, 4};
  struct Case {
    int offset;
    int count;
  };
  // The last two pairs overflow an int when offset and count are added, so a plain sum compared
  // with the size would not catch them.
  for (const auto& c : std::vector<Case>{{-1, 1}, {0, -1}, {0, 5}, {4, 1}, {5, 0},
                                         {1, 0x7FFFFFFF}, {0x7FFFFFFF, 0x7FFFFFFF}}) {
    EXPECT_THROW(ByteHelper::ToHex(four, c.offset, c.count), ArgumentException);
    EXPECT_THROW(ByteHelper::ToStr(four, c.offset, c.count), ArgumentException);
    EXPECT_THROW(ByteHelper::Utf8ToStr(four, c.offset, c.count), ArgumentException);
  }
  try {
    ByteHelper::ToHex(four, 3, 2);
    ADD_FAILURE() << "no exception";
  } catch (const ArgumentException& e) {
    EXPECT_EQ(e.Message(), "ToHex: the range at 3 of 2 bytes is outside the 4 bytes given");
  }
}

TEST(ByteHelperTest, WriteToStoresTheLeastSignificantByteFirst) {
  Bytes bytes(7, 0xEE);
  // 258 is 0x00000102, stored as 02 01 00 00; the bytes around it keep 0xEE.
  ByteHelper::WriteTo(bytes, 2, 258);
  EXPECT_EQ(bytes, (Bytes{0xEE, 0xEE, 2, 1, 0, 0, 0xEE}));
  ByteHelper::WriteTo(bytes, 3, 0xA1B2C3D4);  // the last four bytes: fits exactly
  EXPECT_EQ(bytes, (Bytes{0xEE, 0xEE, 2, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(ByteHelperTest, WriteToPastTheEndFailsAndWritesNothing) {
  Bytes bytes(6, 0xEE);
  // Four bytes at offset 3 would need index 6 in an array of 6, one too many; 2 is the last offset
  // that fits.
  for (const int offset : {3, 6, -1, 0x7FFFFFFF}) {
    EXPECT_THROW(ByteHelper::WriteTo(bytes, offset, 0xFFFFFFFF), ArgumentException) << offset;
  }
  EXPECT_EQ(bytes, Bytes(6, 0xEE));
  Bytes none;
  EXPECT_THROW(ByteHelper::WriteTo(none, 0, 1), ArgumentException);
}
