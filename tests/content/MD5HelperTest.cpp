/*
 * Checks MD5Helper's digests of texts, byte spans and files against known values and against each
 * other. The text function is pinned by fixed digests first, then serves as the reference for the
 * file and span functions.
 */
#include "content/MD5Helper.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace OrvModel;
namespace fs = std::filesystem;

namespace {

// Accepts exactly 32 characters from 0-9 and a-f, so upper-case hex fails.
bool IsDigestText(const std::string& text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(MD5HelperTest, KnownDigestsOfTextsAsLowerCaseHex) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
  };
  for (const auto& [input, digest] : cases) {
    EXPECT_EQ(MD5Helper::GetMD5Hash(input), digest) << input;
    EXPECT_TRUE(IsDigestText(MD5Helper::GetMD5Hash(input)));
  }
}

TEST(MD5HelperTest, FileDigestEqualsTheDigestOfItsBytesAcrossReadChunks) {
  const fs::path path = fs::temp_directory_path() / ("orv_md5_" + std::to_string(::getpid()));
  std::string bytes;
  // Since 31 is odd, the pattern runs through all 256 byte values before repeating: 0, 31, 62 and
  // so on, with i = 9 giving 279 % 256 = 23. Zero bytes and bytes above 127 are thus covered, and
  // the length makes a chunked reader go round more than once.
  for (int i = 0; i < 200'000; ++i) bytes.push_back(static_cast<char>(i * 31 % 256));
  // The temporary stream closes at the end of this statement, so the digest below sees all the
  // bytes.
  std::ofstream(path, std::ios::binary) << bytes;
  const std::string digest = MD5Helper::FileMD5(path.string());
  EXPECT_TRUE(IsDigestText(digest));
  EXPECT_EQ(digest, MD5Helper::GetMD5Hash(bytes));
  EXPECT_EQ(digest, MD5Helper::BytesMD5(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
  fs::remove(path);
}

TEST(MD5HelperTest, MissingFileFailsNamingThePath) {
  try {
    MD5Helper::FileMD5("/nonexistent/orv/file.bin");
    FAIL() << "expected a failure";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/orv/file.bin"), std::string::npos);
  }
}

}  // namespace
