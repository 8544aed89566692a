#pragma once

#include "platform/engine/content/ContentLimits.h"

#include <boost/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

// Where a JSON text stops being valid: the 1-based line and column (in characters) of the first
// byte at fault, and the reason.
struct JsonSyntaxError {
  size_t line = 1;
  size_t column = 1;
  std::string reason;
};

// Typed reading of one content JSON document. Every failure throws ContentError with the text
// "<source>: <path>: <reason>", where the path is written "$.assets[2].type".
class ContentJson {
 public:
  explicit ContentJson(std::string source) : source_(std::move(source)) {}

  const std::string& Source() const { return source_; }

  // Parses the text (strict JSON, valid UTF-8, bounded nesting). A syntax error names its line
  // and column: "<source>: invalid JSON at line 3, column 14: <reason>". The document's memory
  // comes from `storage` (the default resource unless given).
  boost::json::value Parse(std::string_view text, unsigned maxDepth = ContentLimits::kMaxJsonDepth,
                           boost::json::storage_ptr storage = {}) const;
  // The first syntax error of the text under the same rules as Parse, or none.
  static std::optional<JsonSyntaxError> FindSyntaxError(std::string_view text,
                                                        unsigned maxDepth = ContentLimits::kMaxJsonDepth);
  [[noreturn]] void Fail(const std::string& path, std::string_view reason) const;

  const boost::json::object& Object(const boost::json::value& v, const std::string& path) const;
  const boost::json::array& Array(const boost::json::value& v, const std::string& path) const;
  std::string String(const boost::json::value& v, const std::string& path) const;
  // A finite number (integers included).
  double Number(const boost::json::value& v, const std::string& path) const;
  // An integral number within [min, max] ("3" and "3.0" both pass).
  int64_t Integer(const boost::json::value& v, const std::string& path, int64_t min, int64_t max) const;
  bool Bool(const boost::json::value& v, const std::string& path) const;
  // Fails on the first member whose key is not listed: a misspelt key is an error, not a default.
  void CheckKeys(const boost::json::object& o, const std::string& path,
                 std::initializer_list<std::string_view> known) const;

  // The text in double quotes for an error message, control characters, quotes and backslashes
  // escaped, so that outside bytes cannot cut or forge the message.
  static std::string Quote(std::string_view text);
  // Path of a member / an element below `path`.
  static std::string Member(const std::string& path, std::string_view key);
  static std::string Element(const std::string& path, size_t index);

 private:
  std::string source_;
};

}  // namespace Engine
