// Fuzzes ZipHelper::Decompress. The first two bytes pick a range of the rest (offset and count,
// possibly outside it); the rest is the zlib stream. A refusal is an Exception; the range form must
// give what the whole form gives for a copy of the range, and what inflates must deflate and inflate
// back to the same bytes.

#include "content/ZipHelper.h"
#include "core/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using OrvModel::ZipHelper;

[[noreturn]] void Finding() { std::abort(); }

std::optional<std::vector<uint8_t>> Inflate(const std::vector<uint8_t>& content) {
  try {
    return ZipHelper::Decompress(content);
  } catch (const OrvModel::Exception&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::vector<uint8_t> content(data + 2, data + size);
  const std::size_t offset = data[0] % 8;
  // 255 stands for "to the end" (possibly past it when the offset is not 0).
  const std::size_t count = data[1] == 255 ? content.size() : data[1];

  const std::optional<std::vector<uint8_t>> whole = Inflate(content);
  if (whole) {
    const std::optional<std::vector<uint8_t>> again = Inflate(ZipHelper::Compress(*whole));
    if (!again || *again != *whole) Finding();
  }

  std::optional<std::vector<uint8_t>> ranged;
  try {
    ranged = ZipHelper::Decompress(content, offset, count);
  } catch (const OrvModel::ArgumentException&) {
    if (offset + count <= content.size()) Finding();  // the range was inside
    return 0;
  } catch (const OrvModel::Exception&) {
  }
  if (offset + count > content.size()) Finding();  // outside, yet accepted
  const std::vector<uint8_t> copy(content.begin() + static_cast<std::ptrdiff_t>(offset),
                                  content.begin() + static_cast<std::ptrdiff_t>(offset + count));
  if (ranged != Inflate(copy)) Finding();
  return 0;
}
