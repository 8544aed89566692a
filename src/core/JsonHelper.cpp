/*
 * Turns JSON text into values and values into objects of types known only at run time. Parse
 * drives Boost.JSON's parser with a handler that builds the value on a stack; FromJson then looks
 * up the reader registered for the type and hands it that value. The JsonDetail functions serve
 * the header's templates with error texts, float conversion and the removal of non-finite numbers.
 * The reader table is shared and has no lock, so it has to be filled before other threads read
 * from it.
 */
#include "core/JsonHelper.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value_stack.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <system_error>

namespace OrvModel {

namespace JsonDetail {

// The links run from the innermost step outwards, so they are collected first and then walked
// backwards. Id inside element 2 of Items gives "Items[2].Id"; a null path gives an empty text.
std::string PathText(const Path* path) {
  std::vector<const Path*> steps;
  for (const Path* p = path; p; p = p->parent) steps.push_back(p);
  std::string text;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const Path& step = **it;
    if (step.isIndex) {
      text += '[' + std::to_string(step.index) + ']';
      continue;
    }
    if (!text.empty()) text += '.';
    text += step.key;
  }
  return text;
}

std::string ValueText(const boost::json::value& value) {
  constexpr std::size_t maxShown = 40;
  switch (value.kind()) {
    case boost::json::kind::array:
      return "an array";
    case boost::json::kind::object:
      return "an object";
    case boost::json::kind::string: {
      std::string_view text = value.get_string();
      if (text.size() <= maxShown) return boost::json::serialize(value);
      // Cut at a character boundary so that the error text stays valid UTF-8.
      std::size_t cut = maxShown;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      // The loop leaves cut on the first byte of a character: with a two-byte character at bytes
      // 39 and 40, cut goes from 40 to 39 and that character is dropped whole. The dots follow the
      // closing quote, so they cannot be taken for part of the string.
      return boost::json::serialize(boost::json::value(text.substr(0, cut))) + "...";
    }
    default:
      return boost::json::serialize(value);
  }
}

void ThrowExpected(const Path* path, std::string_view expected, std::string_view got) {
  // A null path stands for the top-level value, which has no member name to report.
  std::string message = path ? "member \"" + PathText(path) + "\"" : std::string("JSON value");
  message += ": expected ";
  message += expected;
  message += ", got ";
  message += got;
  throw Exception(std::move(message));
}

void ThrowWrongType(const Path* path, std::string_view expected, const boost::json::value& got) {
  ThrowExpected(path, expected, ValueText(got));
}

void ThrowTooDeep() {
  throw Exception("JSON nesting is deeper than " + std::to_string(MaxDepth) +
                  " levels (a reference cycle?)");
}

// Widening 0.1f directly gives about 0.10000000149, which would be written with all those digits.
// Its shortest text is "0.1", and reading that back as a double gives 0.1.
double FloatToJsonDouble(float f) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, f);
  // The widened value remains if from_chars fails, since it then leaves result untouched.
  double result = f;
  std::from_chars(text, written.ptr, result);
  return result;
}

void NullNonFinite(boost::json::value& value) {
  // An explicit stack: a value built in memory may be nested deeper than text may be.
  std::vector<boost::json::value*> pending{&value};
  // Turning a double into null resizes no container, so the pointers still pending stay valid.
  while (!pending.empty()) {
    boost::json::value* current = pending.back();
    pending.pop_back();
    if (current->is_double()) {
      if (!std::isfinite(current->get_double())) *current = nullptr;
    } else if (current->is_array()) {
      for (auto& element : current->get_array()) pending.push_back(&element);
    } else if (current->is_object()) {
      for (auto& member : current->get_object()) pending.push_back(&member.value());
    }
  }
}

}  // namespace JsonDetail

namespace {

// Builds a JSON value like Boost.JSON's own parser, except that numbers with a fraction or an
// exponent are converted with std::from_chars: Boost.JSON 1.81 rounds about one double in ten to
// a neighbouring value, so written doubles would not read back equal.
class ExactNumberHandler {
 public:
  // The parser requires these four limits of its handler and reports an error when a size exceeds
  // them.
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  using error_code = boost::json::error_code;
  using string_view = boost::json::string_view;

  // Finished values wait here until their container ends; push_object and push_array then fold the
  // last n entries into one value.
  boost::json::value_stack stack;

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) { return true; }
  bool on_object_end(std::size_t n, error_code&) {
    stack.push_object(n);
    return true;
  }
  bool on_array_begin(error_code&) { return true; }
  bool on_array_end(std::size_t n, error_code&) {
    stack.push_array(n);
    return true;
  }
  // Pieces of a key or string gather on the stack until push_key or push_string adds the last
  // piece and completes it.
  bool on_key_part(string_view s, std::size_t, error_code&) {
    stack.push_chars(s);
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code&) {
    stack.push_key(s);
    return true;
  }
  bool on_string_part(string_view s, std::size_t, error_code&) {
    stack.push_chars(s);
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code&) {
    stack.push_string(s);
    return true;
  }
  bool on_number_part(string_view s, error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, string_view, error_code&) {
    // The integer is already exact, so gathered text is dropped; left in place, it would end up in
    // front of the next number's digits.
    number_.clear();
    stack.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, string_view, error_code&) {
    number_.clear();
    stack.push_uint64(u);
    return true;
  }
  bool on_double(double d, string_view s, error_code&) {
    // Here s is only the last piece; together with the pieces gathered before, it gives the
    // number's full text.
    number_.append(s.data(), s.size());
    double exact = 0;
    // The result counts only if the whole text was consumed, hence the check of ptr as well as ec.
    const auto [ptr, ec] = std::from_chars(number_.data(), number_.data() + number_.size(), exact);
    // Out of range (overflow to infinity, underflow to zero): Boost.JSON's value stands.
    stack.push_double(ec == std::errc() && ptr == number_.data() + number_.size() ? exact : d);
    number_.clear();
    return true;
  }
  bool on_bool(bool b, error_code&) {
    stack.push_bool(b);
    return true;
  }
  bool on_null(error_code&) {
    stack.push_null();
    return true;
  }
  // The parser needs these two to compile; Parse leaves comments switched off in its options.
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  std::string number_;
};

[[noreturn]] void ThrowMalformed(const boost::json::error_code& ec, std::size_t offset) {
  throw Exception("malformed JSON text at offset " + std::to_string(offset) + ": " + ec.message());
}

// Keyed by address, so a type is found only through the same TypeInfo object it was registered
// with. As a local static, the table is built on first use, even when that happens during static
// initialisation.
boost::unordered_flat_map<const TypeInfo*, std::function<Ref<Object>(const boost::json::value&)>>&
Readers() {
  static boost::unordered_flat_map<const TypeInfo*,
                                   std::function<Ref<Object>(const boost::json::value&)>>
      readers;
  return readers;
}

}  // namespace

boost::json::value JsonHelper::Parse(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = JsonDetail::MaxDepth;
  boost::json::basic_parser<ExactNumberHandler> parser(options);
  parser.handler().stack.reset();
  boost::json::error_code ec;
  std::size_t used = 0;
  try {
    // False says that no more text follows, so input that ends early, such as "[1", is an error
    // instead of a pause for more.
    used = parser.write_some(false, text.data(), text.size(), ec);
  } catch (const boost::system::system_error& e) {
    // The value stack refuses sizes it cannot hold by throwing.
    throw Exception("malformed JSON text: " + std::string(e.what()), std::current_exception());
  }
  // This check has to come first: a parse error also leaves text unread and would otherwise be
  // reported as extra data.
  if (ec) ThrowMalformed(ec, used);
  // The parser stops after one complete value, so "{} x" gets this far without an error and is
  // refused here.
  if (used < text.size()) ThrowMalformed(boost::json::error::extra_data, used);
  // Needs exactly one finished value on the stack, which the two checks above ensure.
  return parser.handler().stack.release();
}

Ref<Object> JsonHelper::FromJson(const TypeInfo& type, std::string_view text) {
  return FromJsonValue(type, Parse(text));
}

Ref<Object> JsonHelper::FromJsonValue(const TypeInfo& type, const boost::json::value& json) {
  const auto& readers = Readers();
  const auto it = readers.find(&type);
  if (it == readers.end()) {
    throw Exception("no JSON reader is registered for type " + type.FullName() +
                    " (JsonHelper::RegisterType)");
  }
  return it->second(json);
}

bool JsonHelper::IsRegistered(const TypeInfo& type) { return Readers().contains(&type); }

void JsonHelper::AddReader(const TypeInfo& type, Reader reader) {
  // Registering a type again replaces its reader. Adding an entry can move the others, so a reader
  // must not register types while it runs.
  Readers().insert_or_assign(&type, std::move(reader));
}

}  // namespace OrvModel
