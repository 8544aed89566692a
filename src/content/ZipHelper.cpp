/*
 * Packs and unpacks byte arrays as zlib streams held wholly in memory. Both directions give zlib
 * the entire input at once, then loop, draining a small stack buffer into the growing output until
 * zlib reports the end of the stream. Once the stream is initialised, it is ended before the
 * loop's own throws as well as on success, since zlib's internal state is freed only there.
 */
#include "content/ZipHelper.h"

#include "core/Exception.h"

#include <zlib.h>

#include <limits>
#include <string>

namespace OrvModel {

namespace {

// Output is taken in steps of this many bytes.
constexpr std::size_t Step = 1024;

// Zlib leaves msg null for some failures, so the numeric code stands in for the text.
std::string ZlibText(const z_stream& stream, int code) {
  return stream.msg != nullptr ? std::string(stream.msg) : "zlib error " + std::to_string(code);
}

}  // namespace

std::vector<uint8_t> ZipHelper::Compress(const std::vector<uint8_t>& content) {
  // avail_in is a uInt, so a larger size would be cut by the cast below and only part of the
  // content compressed.
  if (content.size() > std::numeric_limits<uInt>::max()) throw ArgumentException("content too large to compress");
  z_stream stream{};
  int code = deflateInit(&stream, 9);
  if (code != Z_OK) throw Exception("deflate init failed: " + ZlibText(stream, code));
  std::vector<uint8_t> output;
  output.reserve(content.size());
  stream.next_in = const_cast<Bytef*>(content.data());
  stream.avail_in = static_cast<uInt>(content.size());
  uint8_t buffer[Step];
  do {
    stream.next_out = buffer;
    stream.avail_out = Step;
    // Z_FINISH says that no more input follows; the call is repeated with an emptied buffer until
    // Z_STREAM_END. A 2500-byte result takes three rounds: 1024, 1024 and 452 bytes.
    code = deflate(&stream, Z_FINISH);
    if (code == Z_STREAM_ERROR) {
      deflateEnd(&stream);
      throw Exception("deflate failed");
    }
    output.insert(output.end(), buffer, buffer + (Step - stream.avail_out));
  } while (code != Z_STREAM_END);
  deflateEnd(&stream);
  return output;
}

std::vector<uint8_t> ZipHelper::Decompress(const std::vector<uint8_t>& content) {
  return Decompress(content, 0, content.size());
}

std::vector<uint8_t> ZipHelper::Decompress(const std::vector<uint8_t>& content, std::size_t offset, std::size_t count) {
  // Subtracting instead of adding offset and count avoids wraparound. With 10 bytes and offset 8,
  // a count of 2 passes and 3 is refused.
  if (offset > content.size() || count > content.size() - offset) {
    throw ArgumentException("range outside the content: offset " + std::to_string(offset) + ", count " +
                            std::to_string(count) + ", length " + std::to_string(content.size()));
  }
  if (count > std::numeric_limits<uInt>::max()) throw ArgumentException("content too large to decompress");
  z_stream stream{};
  int code = inflateInit(&stream);
  if (code != Z_OK) throw Exception("inflate init failed: " + ZlibText(stream, code));
  std::vector<uint8_t> output;
  output.reserve(count);
  stream.next_in = const_cast<Bytef*>(content.data() + offset);
  stream.avail_in = static_cast<uInt>(count);
  uint8_t buffer[Step];
  do {
    stream.next_out = buffer;
    stream.avail_out = Step;
    code = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = Step - stream.avail_out;
    // No progress with all input used means the stream was cut short; stop instead of spinning.
    if (code == Z_BUF_ERROR && produced == 0 && stream.avail_in == 0) {
      inflateEnd(&stream);
      throw Exception("zlib stream is truncated");
    }
    // Z_BUF_ERROR is let through because it is not fatal. Z_NEED_DICT ends up here too, so a
    // stream that needs a preset dictionary is refused.
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      const std::string text = ZlibText(stream, code);
      inflateEnd(&stream);
      throw Exception("zlib stream is corrupt: " + text);
    }
    output.insert(output.end(), buffer, buffer + produced);
  } while (code != Z_STREAM_END);
  inflateEnd(&stream);
  return output;
}

}  // namespace OrvModel
