/*
 * Converts between the indented text form and a NodeProto tree. Parse goes line by line, takes a
 * node's depth from its indent and hands the rest of the line to a LineReader, which turns each
 * argument into a std::any holding an exact C++ type. A stack of pointers along the current path
 * supplies the parent of each new node. Print works the other way by recursion, testing each
 * std::any for its exact type and adding the marks that let Parse tell the number kinds apart.
 */
#include "behavior/BehaviorTreeText.h"

#include "behavior/BTTypeComponents.h"
#include "core/Exception.h"

#include <boost/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace OrvModel {

namespace {

// Depths run from 0 to 63, so 128 spaces of indent is the first to be refused. The error text in
// Parse spells out 64 and must change with this value.
constexpr size_t kMaxDepth = 64;

[[noreturn]] void Fail(size_t line, const std::string& why) {
  throw ArgumentException("line " + std::to_string(line) + ": " + why);
}

// Bytes from 0x80 up count as word characters, so UTF-8 names pass whole. The cast matters where
// char is signed and such bytes are negative.
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Reads one line's tokens after the node type and id.
class LineReader {
 public:
  // Keeps a view of the text and a reference to the lookup, so a reader must not outlive either;
  // Parse makes one per node line.
  LineReader(std::string_view text, size_t line, const BehaviorTreeText::ObjectLookup& lookup)
      : s_(text), line_(line), lookup_(lookup) {}

  bool AtEnd() {
    SkipSpaces();
    return pos_ >= s_.size();
  }
  char Peek() { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void Expect(char c) {
    SkipSpaces();
    if (Peek() != c) Fail(line_, std::string("expected '") + c + "'");
    ++pos_;
  }
  std::string Word() {
    SkipSpaces();
    const size_t start = pos_;
    while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
    if (start == pos_) Fail(line_, "expected a name");
    return std::string(s_.substr(start, pos_ - start));
  }
  std::string Quoted() {
    SkipSpaces();
    if (Peek() != '"') Fail(line_, "expected a quoted text");
    // A backslash skips the character after it, so an escaped quote does not end the text. This
    // can step past the end, hence the >= test that follows.
    const size_t start = pos_++;
    while (pos_ < s_.size() && s_[pos_] != '"') pos_ += s_[pos_] == '\\' ? 2 : 1;
    if (pos_ >= s_.size()) Fail(line_, "unterminated text");
    ++pos_;
    boost::system::error_code ec;
    // The slice still includes both quotes, which makes it a complete JSON string for the parser
    // to unescape.
    boost::json::value v = boost::json::parse(s_.substr(start, pos_ - start), ec);
    if (ec || !v.is_string()) Fail(line_, "malformed text");
    return std::string(v.get_string());
  }
  int64_t Integer() {
    SkipSpaces();
    const size_t start = pos_;
    if (Peek() == '-') ++pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, v);
    // An empty digit run, a lone minus and a value beyond 64 bits all end here.
    if (ec != std::errc() || end != s_.data() + pos_) Fail(line_, "expected a number");
    return v;
  }

  // One value: a scalar or an array of scalars of one kind.
  std::any Value() {
    SkipSpaces();
    if (Peek() != '[') return Scalar();
    ++pos_;
    std::vector<std::any> items;
    SkipSpaces();
    if (Peek() == ']') Fail(line_, "an empty array has no element type; leave the argument out instead");
    while (true) {
      // An element must follow each comma, so "[1, 2,]" fails; so does a nested array, because
      // Scalar does not accept '['.
      items.push_back(Scalar());
      SkipSpaces();
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      Expect(']');
      break;
    }
    return Array(items);
  }

 private:
  void SkipSpaces() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }

  std::any Scalar() {
    SkipSpaces();
    const char c = Peek();
    if (c == '"') return Quoted();
    if (c == '@') {
      ++pos_;
      const std::string name = Word();
      // With no lookup function, every @Name is reported as unknown.
      auto object = lookup_ ? lookup_(name) : nullptr;
      if (!object) Fail(line_, "no engine object named \"" + name + "\"");
      return object;
    }
    // A leading digit commits to a number, so text such as 3d has to be quoted.
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    const std::string word = Word();
    // Only the bare words become bool; a quoted "true" was already returned as text above.
    if (word == "true") return true;
    if (word == "false") return false;
    return word;
  }

  std::any Number() {
    const size_t start = pos_;
    if (Peek() == '-') ++pos_;
    while (pos_ < s_.size() && (IsWordChar(s_[pos_]) || s_[pos_] == '.' || s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
    std::string_view token = s_.substr(start, pos_ - start);
    const auto parse = [&](auto& out, std::string_view digits) {
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
      if (ec != std::errc() || end != digits.data() + digits.size()) Fail(line_, "malformed number " + std::string(token));
    };
    // The suffix decides the type before the digits are looked at: 3L gives int64_t, 3f gives
    // float, and 1.5L fails because the integer parse stops at the dot.
    if (token.ends_with('L')) {
      int64_t v = 0;
      parse(v, token.substr(0, token.size() - 1));
      return v;
    }
    if (token.ends_with('f')) {
      float v = 0;
      parse(v, token.substr(0, token.size() - 1));
      // from_chars accepts infinity and NaN spellings, so "-inff" parses as negative infinity and
      // is stopped here.
      if (!std::isfinite(v)) Fail(line_, "number out of range " + std::string(token));
      return v;
    }
    if (token.find_first_of(".eE") != std::string_view::npos) {
      double v = 0;
      parse(v, token);
      if (!std::isfinite(v)) Fail(line_, "number out of range " + std::string(token));
      return v;
    }
    int64_t v = 0;
    parse(v, token);
    // Parsed as 64-bit first so that 2147483648 gets a message suggesting the L suffix instead of
    // a plain malformed number.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      Fail(line_, "32-bit integer out of range " + std::string(token) + " (write " + std::string(token) + "L)");
    }
    return static_cast<int32_t>(v);
  }

  template <class T>
  std::any ArrayOf(const std::vector<std::any>& items) {
    std::vector<T> out;
    for (const auto& item : items) {
      // any_cast matches the exact type without converting, so [1, 2L] fails at its second
      // element.
      const T* typed = std::any_cast<T>(&item);
      if (typed == nullptr) Fail(line_, "array elements must all be of one kind");
      out.push_back(*typed);
    }
    return out;
  }

  std::any Array(const std::vector<std::any>& items) {
    // The first element picks the array type. The list must not be empty, which Value ensures by
    // refusing "[]".
    const std::type_info& first = items.front().type();
    if (first == typeid(int32_t)) return ArrayOf<int32_t>(items);
    if (first == typeid(int64_t)) return ArrayOf<int64_t>(items);
    if (first == typeid(float)) return ArrayOf<float>(items);
    if (first == typeid(double)) return ArrayOf<double>(items);
    if (first == typeid(std::string)) return ArrayOf<std::string>(items);
    if (first == typeid(std::shared_ptr<Engine::EngineObject>)) {
      return ArrayOf<std::shared_ptr<Engine::EngineObject>>(items);
    }
    // Reached by arrays of true or false, for which there is no branch above.
    Fail(line_, "arrays of this kind are not supported");
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t line_;
  const BehaviorTreeText::ObjectLookup& lookup_;
};

template <class T>
std::string Number(T value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  if constexpr (std::is_floating_point_v<T>) {
    // Keeps a whole floating-point value from reading back as an integer: 3.0 is written by
    // to_chars as "3" and becomes "3.0". The 'n' in the set leaves inf and nan unchanged.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  }
  return text;
}

std::string Quote(const std::string& text) { return boost::json::serialize(boost::json::value(text)); }

std::string Scalar(const std::any& v) {
  if (const auto* x = std::any_cast<int32_t>(&v)) return Number(*x);
  if (const auto* x = std::any_cast<int64_t>(&v)) return Number(*x) + "L";
  if (const auto* x = std::any_cast<float>(&v)) return Number(*x) + "f";
  if (const auto* x = std::any_cast<double>(&v)) return Number(*x);
  if (const auto* x = std::any_cast<bool>(&v)) return *x ? "true" : "false";
  // Text is always quoted, even if it was read as a bare word; both forms parse to the same
  // std::string.
  if (const auto* x = std::any_cast<std::string>(&v)) return Quote(*x);
  if (const auto* x = std::any_cast<std::shared_ptr<Engine::EngineObject>>(&v)) return *x ? "@" + (*x)->Name() : "@";
  return "";
}

template <class T>
bool PrintArray(const std::any& v, std::string& out) {
  const auto* items = std::any_cast<std::vector<T>>(&v);
  // Returns before touching the output, so PrintValue can try one element type after another.
  if (items == nullptr) return false;
  out += "[";
  for (size_t i = 0; i < items->size(); ++i) {
    if (i > 0) out += ", ";
    out += Scalar(std::any((*items)[i]));
  }
  out += "]";
  return true;
}

void PrintValue(const std::any& v, std::string& out) {
  if (PrintArray<int32_t>(v, out) || PrintArray<int64_t>(v, out) || PrintArray<float>(v, out) ||
      PrintArray<double>(v, out) || PrintArray<std::string>(v, out) ||
      PrintArray<std::shared_ptr<Engine::EngineObject>>(v, out)) {
    return;
  }
  // A std::any holding an Asset pointer does not match a cast to the EngineObject pointer type, so
  // it needs its own test.
  if (const auto* object = std::any_cast<std::shared_ptr<Engine::Asset>>(&v)) {
    out += *object ? "@" + (*object)->Name() : "@";
    return;
  }
  out += Scalar(v);
}

void PrintNode(const NodeProto& node, size_t depth, std::string& out) {
  out.append(depth * 2, ' ');
  out += node.Name + " #" + std::to_string(node.Id);
  if (!node.Desc.empty()) out += " " + Quote(node.Desc);
  for (const auto& [name, value] : node.Args.Dict()) {
    out += " " + name + "=";
    PrintValue(value, out);
  }
  out += "\n";
  for (const NodeProto& child : node.Children()) PrintNode(child, depth + 1, out);
}

}  // namespace

NodeProto BehaviorTreeText::Parse(std::string_view text, const ObjectLookup& lookup) {
  std::vector<NodeProto> roots;
  std::vector<NodeProto*> open;  // the node of each depth along the current path
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The last line may lack a newline; the text then becomes empty and ends the loop.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    const std::string_view body = line.substr(indent);
    // Skipped lines still count towards the line number, and their indent is not checked. A
    // comment after a node on the same line is not recognised.
    if (body.empty() || body.starts_with("//")) continue;
    if (body.front() == '\t') Fail(lineNumber, "indent with spaces, two per level");
    if (indent % 2 != 0) Fail(lineNumber, "indent with two spaces per level");
    const size_t depth = indent / 2;
    // After a node at depth 1 the stack holds two entries, so depth 2 is accepted and depth 3 is
    // not. The first node must be at depth 0.
    if (depth > open.size()) Fail(lineNumber, "indented more than one level below its parent");
    if (depth >= kMaxDepth) Fail(lineNumber, "a tree has at most 64 levels");

    LineReader reader(body, lineNumber, lookup);
    NodeProto node;
    node.Name = reader.Word();
    reader.Expect('#');
    const int64_t id = reader.Integer();
    if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) {
      Fail(lineNumber, "a node id is a 32-bit integer");
    }
    node.Id = static_cast<int32_t>(id);
    // AtEnd also skips spaces, so it has to run before Peek. A description is accepted only here,
    // ahead of the arguments.
    if (!reader.AtEnd() && reader.Peek() == '"') node.Desc = reader.Quoted();
    while (!reader.AtEnd()) {
      const std::string name = reader.Word();
      reader.Expect('=');
      if (node.Args.ContainsKey(name)) Fail(lineNumber, "argument " + name + " is given twice");
      node.Args.Add(name, reader.Value());
    }

    // Drops the previous node of this depth and everything below it before the push_back, which
    // may reallocate the sibling list and would leave those pointers dangling. Ancestors live in
    // other vectors and stay valid.
    open.resize(depth);
    std::vector<NodeProto>& siblings = depth == 0 ? roots : open.back()->Children();
    if (depth == 0 && !roots.empty()) Fail(lineNumber, "a tree has one top node");
    siblings.push_back(std::move(node));
    open.push_back(&siblings.back());
  }
  if (roots.empty()) throw ArgumentException("the text holds no node");
  return std::move(roots.front());
}

std::string BehaviorTreeText::Print(const NodeProto& root) {
  std::string out;
  PrintNode(root, 0, out);
  return out;
}

}  // namespace OrvModel
