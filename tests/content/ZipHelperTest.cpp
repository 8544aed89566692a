/*
 * Checks that ZipHelper produces ordinary zlib streams, that it can unpack one from the middle of
 * a larger array, and that bad ranges and bad data end in exceptions.
 */
#include "content/ZipHelper.h"
#include "core/Exception.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

using namespace OrvModel;

namespace {

// The fixed seed gives the same bytes on every run. The i % 13 pattern compresses well, the random
// one hardly at all.
std::vector<uint8_t> Sample(std::size_t size, bool random) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 generator(7);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = random ? static_cast<uint8_t>(generator()) : static_cast<uint8_t>(i % 13);
  return bytes;
}

TEST(ZipHelperTest, RoundTripsAndIsAStandardZlibStreamAtLevelNine) {
  for (const auto& input : {Sample(0, false), Sample(1, false), Sample(100'000, false), Sample(5000, true)}) {
    const auto packed = ZipHelper::Compress(input);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x78);
    EXPECT_EQ(packed[1], 0xDA) << "header of the best-compression level";
    EXPECT_EQ(ZipHelper::Decompress(packed), input);
    // An independent decoder reads it too.
    std::vector<uint8_t> out(input.size() + 1);
    // Goes in as the capacity and comes out as the decoded length. The extra byte keeps the buffer
    // non-empty for the empty input.
    uLongf outSize = out.size();
    ASSERT_EQ(uncompress(out.data(), &outSize, packed.data(), packed.size()), Z_OK);
    out.resize(outSize);
    EXPECT_EQ(out, input);
  }
}

TEST(ZipHelperTest, DecompressesARangeInsideALargerArray) {
  const auto input = Sample(3000, true);
  const auto packed = ZipHelper::Compress(input);
  // Three bytes before the stream and one after it.
  std::vector<uint8_t> framed(packed.size() + 4, 9);
  framed[0] = 1;
  framed[1] = 2;
  framed[2] = 3;
  std::copy(packed.begin(), packed.end(), framed.begin() + 3);
  EXPECT_EQ(ZipHelper::Decompress(framed, 3, packed.size()), input);
  EXPECT_THROW(ZipHelper::Decompress(framed, framed.size(), 1), ArgumentException);
  // Starting at 2 with the full length runs two bytes past the end.
  EXPECT_THROW(ZipHelper::Decompress(framed, 2, framed.size()), ArgumentException);
}

TEST(ZipHelperTest, CorruptOrTruncatedStreamsFailInsteadOfHanging) {
  const auto packed = ZipHelper::Compress(Sample(20'000, true));
  // The header survives the cut, so the failure has to come from the input running out.
  const std::vector<uint8_t> truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
  EXPECT_THROW(ZipHelper::Decompress(truncated), Exception);
  auto corrupt = packed;
  // The low four bits of the first zlib byte name the method, 8 in 0x78; 0 is refused.
  corrupt[0] = 0x00;
  EXPECT_THROW(ZipHelper::Decompress(corrupt), Exception);
  EXPECT_THROW(ZipHelper::Decompress(std::vector<uint8_t>{}), Exception);
}

}  // namespace
