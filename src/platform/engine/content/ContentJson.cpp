/*
 * Wraps Boost.JSON with strict parsing and typed access whose errors say where the content is
 * wrong. Parse and FindSyntaxError share one parsing routine, so they accept the same texts; the
 * first throws, the second returns the position. The typed readers then check one value at a time
 * and leave through Fail on a mismatch, using the path the caller passes in. The source name is
 * the reader's only state, and the readers don't change it.
 */
#include "platform/engine/content/ContentJson.h"

#include "platform/engine/content/ContentError.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

// Parses `text` in one pass; on failure `offset` is the number of bytes before the one at fault.
boost::json::value ParseOnce(std::string_view text, unsigned maxDepth, boost::json::storage_ptr storage,
                             boost::system::error_code& ec, size_t& offset) {
  // Apart from the depth the options keep their defaults, under which comments and trailing commas
  // are errors.
  boost::json::parse_options options;
  options.max_depth = maxDepth;
  boost::json::stream_parser parser({}, options);
  parser.reset(std::move(storage));
  // On failure the parser has consumed exactly the bytes before the one at fault.
  offset = parser.write_some(text.data(), text.size(), ec);
  // Text that merely breaks off, such as `[1,`, is consumed without an error; only finish reports
  // it as incomplete.
  if (!ec && offset == text.size()) parser.finish(ec);
  // The parser stops after one complete document without calling the rest an error, so `{} x` has
  // to be turned into one here.
  if (!ec && offset < text.size()) ec = boost::json::error::extra_data;
  // This yields a JSON null, which the valid text `null` yields too, so callers must test `ec` and
  // not the value.
  if (ec) return nullptr;
  return parser.release();
}

JsonSyntaxError SyntaxErrorAt(std::string_view text, size_t offset, const boost::system::error_code& ec) {
  offset = std::min(offset, text.size());
  JsonSyntaxError error;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++error.line;
      error.column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++error.column;  // columns count characters, not the continuation bytes of UTF-8
    }
  }
  error.reason = ec.message();
  return error;
}

}  // namespace

// Builds the whole document and drops it, so a check costs as much as a Parse.
std::optional<JsonSyntaxError> ContentJson::FindSyntaxError(std::string_view text, unsigned maxDepth) {
  boost::system::error_code ec;
  size_t offset = 0;
  ParseOnce(text, maxDepth, {}, ec, offset);
  if (!ec) return std::nullopt;
  return SyntaxErrorAt(text, offset, ec);
}

// The returned value shares ownership of `storage`, so an arena passed in lives at least as long
// as the document.
boost::json::value ContentJson::Parse(std::string_view text, unsigned maxDepth, boost::json::storage_ptr storage) const {
  boost::system::error_code ec;
  size_t offset = 0;
  boost::json::value value = ParseOnce(text, maxDepth, std::move(storage), ec, offset);
  if (ec) {
    const JsonSyntaxError error = SyntaxErrorAt(text, offset, ec);
    throw ContentError(source_ + ": invalid JSON at line " + std::to_string(error.line) + ", column " +
                       std::to_string(error.column) + ": " + error.reason);
  }
  return value;
}

void ContentJson::Fail(const std::string& path, std::string_view reason) const {
  throw ContentError(source_ + ": " + path + ": " + std::string(reason));
}

// The reference points into `v` and is valid only as long as that value. The access after the test
// relies on Fail not returning; the other readers do the same.
const boost::json::object& ContentJson::Object(const boost::json::value& v, const std::string& path) const {
  if (!v.is_object()) Fail(path, "expected an object");
  return v.get_object();
}

const boost::json::array& ContentJson::Array(const boost::json::value& v, const std::string& path) const {
  if (!v.is_array()) Fail(path, "expected an array");
  return v.get_array();
}

std::string ContentJson::String(const boost::json::value& v, const std::string& path) const {
  if (!v.is_string()) Fail(path, "expected a string");
  return std::string(v.get_string());
}

// Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992. Use
// Integer where exact values matter.
double ContentJson::Number(const boost::json::value& v, const std::string& path) const {
  double d = 0;
  if (v.is_int64()) {
    d = static_cast<double>(v.get_int64());
  } else if (v.is_uint64()) {
    d = static_cast<double>(v.get_uint64());
  } else if (v.is_double()) {
    d = v.get_double();
  } else {
    Fail(path, "expected a number");
  }
  if (!std::isfinite(d)) Fail(path, "expected a finite number");
  return d;
}

int64_t ContentJson::Integer(const boost::json::value& v, const std::string& path, int64_t min, int64_t max) const {
  const std::string expected = "expected an integer from " + std::to_string(min) + " to " + std::to_string(max);
  if (v.is_int64()) {
    const int64_t i = v.get_int64();
    if (i < min || i > max) Fail(path, expected);
    return i;
  }
  if (v.is_uint64()) Fail(path, expected);  // only numbers above INT64_MAX are stored unsigned
  if (!v.is_double()) Fail(path, expected);
  const double d = v.get_double();
  // The range check runs in double before the conversion, so no out-of-range cast happens.
  if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max)) {
    Fail(path, expected);
  }
  return static_cast<int64_t>(d);
}

// Nothing is converted: 0, 1 and "true" are errors.
bool ContentJson::Bool(const boost::json::value& v, const std::string& path) const {
  if (!v.is_bool()) Fail(path, "expected true or false");
  return v.get_bool();
}

// Reports only keys that are too many; a missing one is for the caller to notice. The path names
// the object, the reason the key.
void ContentJson::CheckKeys(const boost::json::object& o, const std::string& path,
                            std::initializer_list<std::string_view> known) const {
  for (const auto& member : o) {
    bool found = false;
    for (std::string_view k : known) found = found || member.key() == k;
    if (!found) Fail(path, "unknown key " + Quote(member.key()));
  }
}

std::string ContentJson::Quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (char c : text) {
    // Bytes of 0x80 and above would be negative in a signed char and pass for control characters;
    // unsigned, they are copied unchanged, which keeps UTF-8 text readable.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20 || u == 0x7f) {
      // Two hex digits, high half first: a newline, 0x0a, becomes \x0a.
      quoted += "\\x";
      quoted += kHex[u >> 4];
      quoted += kHex[u & 0xf];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The key goes in unescaped, so text from a document should pass through Quote instead.
std::string ContentJson::Member(const std::string& path, std::string_view key) {
  return path + "." + std::string(key);
}

// The index counts from 0; with Member on top, the third asset's type is "$.assets[2].type".
std::string ContentJson::Element(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

}  // namespace Engine
