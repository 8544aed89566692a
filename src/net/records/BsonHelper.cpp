/*
 * Writes a StartConfig and its child records as a BSON document and reads one back, with JSON
 * converted to and from that form. Both directions are driven by the described public members of
 * each class, so the field lists live in the BOOST_DESCRIBE_CLASS lines and the per-type code in
 * AppendValue and ReadValue. Reading goes through ReadStartConfig and ReadChildren, then
 * RecordTypeName and ReadRecord for each child, with ForEachElement walking every level. A path
 * string travels along for the error texts, and a fault ends in an Exception, so no half-read
 * config is returned.
 */
#include "net/records/BsonHelper.h"

#include "core/Exception.h"
#include "core/Persistence.h"
#include "net/records/AppTypeHelper.h"
#include "net/records/ClientConfig.h"
#include "net/records/DBConfig.h"
#include "net/records/HttpConfig.h"
#include "net/records/InnerConfig.h"
#include "net/records/MapServerConfig.h"
#include "net/records/OuterConfig.h"

#include <bson/bson.h>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <boost/mp11/list.hpp>
#include <boost/mp11/utility.hpp>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace OrvModel {

namespace {

// The configuration records a StartConfig can hold, by their type name in "_t".
using Records = boost::mp11::mp_list<OuterConfig, InnerConfig, ClientConfig, HttpConfig, DBConfig, MapServerConfig>;
using RecordTags = boost::mp11::mp_transform<boost::mp11::mp_identity, Records>;

// ClientConfig takes only its own elements; every other record ignores the ones it does not know.
template <class T>
constexpr bool IgnoresUnknownElements = !std::is_same_v<T, ClientConfig>;

constexpr const char* TypeElement = "_t";
constexpr std::size_t MaxQuoted = 64;

// ---- error texts ----

// A text from the document, quoted for an error message: control bytes and bytes that are not
// UTF-8 are written as \xNN, and a long text is cut short (at a character boundary).
std::string Quote(std::string_view text) {
  // One verdict for the whole text: a single bad sequence, or an embedded zero byte, makes the
  // loop escape every byte from 0x80 up.
  const bool utf8 = bson_utf8_validate(text.data(), text.size(), false);
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The cut waits while the byte is a UTF-8 continuation (10xxxxxx). A two-byte character at
    // bytes 63 and 64 is kept whole, and the dots follow it if more text remains.
    if (i >= MaxQuoted && (!utf8 || (byte & 0xC0) != 0x80)) {
      quoted += "...";
      break;
    }
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8)) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      quoted += escaped;
    } else {
      quoted += text[i];
    }
  }
  return quoted + "\"";
}

const char* TypeName(bson_type_t type) {
  switch (type) {
    case BSON_TYPE_DOUBLE: return "a double";
    case BSON_TYPE_UTF8: return "a string";
    case BSON_TYPE_DOCUMENT: return "a document";
    case BSON_TYPE_ARRAY: return "an array";
    case BSON_TYPE_BINARY: return "binary data";
    case BSON_TYPE_UNDEFINED: return "undefined";
    case BSON_TYPE_OID: return "an ObjectId";
    case BSON_TYPE_BOOL: return "a boolean";
    case BSON_TYPE_DATE_TIME: return "a date";
    case BSON_TYPE_NULL: return "null";
    case BSON_TYPE_REGEX: return "a regular expression";
    case BSON_TYPE_DBPOINTER: return "a DBPointer";
    case BSON_TYPE_CODE: return "JavaScript code";
    case BSON_TYPE_SYMBOL: return "a symbol";
    case BSON_TYPE_CODEWSCOPE: return "JavaScript code with scope";
    case BSON_TYPE_INT32: return "a 32-bit integer";
    case BSON_TYPE_TIMESTAMP: return "a timestamp";
    case BSON_TYPE_INT64: return "a 64-bit integer";
    case BSON_TYPE_DECIMAL128: return "a decimal128";
    case BSON_TYPE_MAXKEY: return "MaxKey";
    case BSON_TYPE_MINKEY: return "MinKey";
    default: return "an element of unknown type";
  }
}

[[noreturn]] void Fail(const std::string& where, const std::string& what, std::exception_ptr inner = nullptr) {
  throw Exception("StartConfig document" + (where.empty() ? std::string() : ", " + where) + ": " + what,
                  std::move(inner));
}

[[noreturn]] void FailExpected(const std::string& where, std::string_view expected, const bson_iter_t& iter) {
  Fail(where, "expected " + std::string(expected) + ", got " + TypeName(bson_iter_type(&iter)));
}

// Builds the dotted paths of the error texts: "components[0]" and "Port" give
// "components[0].Port", while an empty path, used for the top level, gives just "Port".
std::string Member(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// ---- writing ----

// Owns a document being built.
struct Document {
  Document() : doc(bson_new()) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() { bson_destroy(doc); }
  bson_t* doc;
};

// libbson's append calls report failure only by returning false, so each one has to pass through
// here or a field would silently be missing.
void Check(bool appended, const std::string& where) {
  if (!appended) Fail(where, "the document would exceed the largest BSON size");
}

void AppendText(bson_t* doc, const char* key, const std::string& value, const std::string& where) {
  // The false argument makes an embedded zero byte count as invalid too.
  if (!bson_utf8_validate(value.data(), value.size(), false)) Fail(where, "the text is not valid UTF-8");
  // libbson takes the length as an int, so a larger size would be mangled by the cast below.
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) Fail(where, "the text is too long");
  Check(bson_append_utf8(doc, key, -1, value.data(), static_cast<int>(value.size())), where);
}

// The branch is chosen at compile time from the exact field type, so a stored field of a new type
// stops the build until it is handled here and in ReadValue.
template <class V>
void AppendValue(bson_t* doc, const char* key, const V& value, const std::string& where) {
  if constexpr (std::is_same_v<V, int32_t>) {
    Check(bson_append_int32(doc, key, -1, value), where);
  } else if constexpr (std::is_same_v<V, std::string>) {
    AppendText(doc, key, value, where);
  } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
    if (value) {
      AppendText(doc, key, *value, where);
    } else {
      Check(bson_append_null(doc, key, -1), where);
    }
  } else if constexpr (std::is_same_v<V, AppType>) {
    AppendText(doc, key, AppTypeHelper::ToText(value), where);
  } else {
    static_assert(sizeof(V) == 0, "a stored configuration field of a type the BSON writer does not know");
  }
}

// The described (stored) members of T; undescribed members are derived and never written.
template <class T>
void AppendMembers(bson_t* doc, const T& record, const std::string& path) {
  // Without mod_inherited this visits only the members T itself describes, in the order listed
  // there; base class state is not written.
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto member) {
    AppendValue(doc, member.name, record.*member.pointer, Member(path, member.name));
  });
}

// Finds the record class by comparing exact types, so an object of a class derived from a record
// matches none and fails. A new record class has to be added to Records to be written or read.
void AppendChild(bson_t* array, const std::string& index, const Component& child, const std::string& where) {
  bool written = false;
  boost::mp11::mp_for_each<RecordTags>([&](auto tag) {
    using R = typename decltype(tag)::type;
    if (written || typeid(child) != typeid(R)) return;
    // While record is open it is built inside array's buffer, so array must not be appended to
    // until the matching end call.
    bson_t record;
    Check(bson_append_document_begin(array, index.c_str(), -1, &record), where);
    AppendText(&record, TypeElement, TypeInfo::Of<R>().Name(), where);
    AppendMembers(&record, static_cast<const R&>(child), where);
    Check(bson_append_document_end(array, &record), where);
    written = true;
  });
  if (!written) Fail(where, "a persisted child of type " + child.GetType().Name() + " is no configuration record");
}

// ---- reading ----

// Calls visit(iterator, key) for each element of doc; a structural fault fails the read.
template <class F>
void ForEachElement(const bson_t& doc, const std::string& where, F&& visit) {
  bson_iter_t iter;
  if (!bson_iter_init(&iter, &doc)) Fail(where, "not a BSON document");
  while (bson_iter_next(&iter)) visit(iter, std::string_view(bson_iter_key(&iter)));
  // The iteration stops at the terminating zero, or earlier at a malformed element.
  if (static_cast<uint64_t>(iter.off) + 1 != doc.len) {
    // A full walk ends on the terminating zero. An empty document has 5 bytes with that zero at
    // offset 4, and 4 + 1 equals its length; a walk that stopped earlier gives less.
    Fail(where, "malformed element at offset " + std::to_string(iter.off));
  }
}

// The sub-document or array the iterator is on. (A bson_t points into itself: never copy one.)
void Nested(const bson_iter_t& iter, bson_t& nested, const std::string& where) {
  // nested only borrows the parent's bytes, so it must not outlive them. An iterator on neither a
  // document nor an array leaves data null and fails below.
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  if (BSON_ITER_HOLDS_DOCUMENT(&iter)) {
    bson_iter_document(&iter, &length, &data);
  } else {
    bson_iter_array(&iter, &length, &data);
  }
  if (data == nullptr || !bson_init_static(&nested, data, length)) Fail(where, "malformed nested document");
}

std::string ReadText(const bson_iter_t& iter, const std::string& where) {
  uint32_t length = 0;
  const char* text = bson_iter_utf8(&iter, &length);
  if (text == nullptr || !bson_utf8_validate(text, length, false)) Fail(where, "the text is not valid UTF-8");
  return std::string(text, length);
}

// A field that is absent from the document never gets here and keeps its default. Null is accepted
// for the two text types only: it gives an empty string for std::string and none for the optional.
template <class V>
void ReadValue(const bson_iter_t& iter, V& out, const std::string& where) {
  const bson_type_t type = bson_iter_type(&iter);
  if constexpr (std::is_same_v<V, int32_t>) {
    if (type == BSON_TYPE_INT32) {
      out = bson_iter_int32(&iter);
    } else if (type == BSON_TYPE_INT64) {
      const int64_t wide = bson_iter_int64(&iter);
      // A 64-bit element is taken when its value fits: 8080 is narrowed, 3000000000 fails.
      if (!std::in_range<int32_t>(wide)) Fail(where, std::to_string(wide) + " is outside the 32-bit integer range");
      out = static_cast<int32_t>(wide);
    } else {
      FailExpected(where, "a 32-bit integer", iter);
    }
  } else if constexpr (std::is_same_v<V, std::string>) {
    if (type == BSON_TYPE_NULL) {
      out.clear();
    } else if (type == BSON_TYPE_UTF8) {
      out = ReadText(iter, where);
    } else {
      FailExpected(where, "a string", iter);
    }
  } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
    if (type == BSON_TYPE_NULL) {
      out.reset();
    } else if (type == BSON_TYPE_UTF8) {
      out = ReadText(iter, where);
    } else {
      FailExpected(where, "a string or null", iter);
    }
  } else if constexpr (std::is_same_v<V, AppType>) {
    if (type != BSON_TYPE_UTF8) FailExpected(where, "the name text of an AppType", iter);
    const std::string text = ReadText(iter, where);
    // FromText also takes a decimal number, the form ToText writes for bits without a name.
    const auto value = AppTypeHelper::FromText(text);
    if (!value) Fail(where, Quote(text) + " is not an AppType name");
    out = *value;
  } else {
    static_assert(sizeof(V) == 0, "a stored configuration field of a type the BSON reader does not know");
  }
}

// Reads one element into the described member of that name. False when T has no such member.
template <class T>
bool ReadMember(const bson_iter_t& iter, std::string_view key, T& record, uint64_t& seen, const std::string& path) {
  bool found = false;
  // Each described member owns one bit of seen by its position: in OuterConfig Host is 1, Port 2
  // and Host2 4, so a second Port finds seen & 2 set. The shift runs for every member, matched or
  // not, and a uint64_t has room for 64 of them.
  uint64_t bit = 1;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto member) {
    if (!found && key == member.name) {
      const std::string where = Member(path, member.name);
      if ((seen & bit) != 0) Fail(where, "the element appears twice");
      seen |= bit;
      ReadValue(iter, record.*member.pointer, where);
      found = true;
    }
    bit <<= 1;
  });
  return found;
}

template <class R>
Ref<Component> ReadRecord(const bson_t& doc, const std::string& path) {
  auto record = MakeRef<R>();
  uint64_t seen = 0;
  ForEachElement(doc, path, [&](const bson_iter_t& iter, std::string_view key) {
    // RecordTypeName has already read the type name, so it is passed over here; otherwise
    // ClientConfig would reject it as unknown.
    if (key == TypeElement || ReadMember(iter, key, *record, seen, path)) return;
    if constexpr (!IgnoresUnknownElements<R>) Fail(Member(path, Quote(key)), "unknown element of a " + TypeInfo::Of<R>().Name());
  });
  const std::string where = path + " (" + TypeInfo::Of<R>().Name() + ")";
  try {
    // Runs only after all elements are in, since an endpoint needs both Host and Port, and these
    // may come in any order.
    record->EndInit();
  } catch (const std::exception& e) {
    Fail(where, e.what(), std::current_exception());
  }
  return record;
}

// The record type name in "_t" of a child document.
std::string RecordTypeName(const bson_t& doc, const std::string& path) {
  // This is a separate pass over the document, because "_t" may stand at any position and the
  // class must be known before the fields can be read.
  std::optional<std::string> name;
  ForEachElement(doc, path, [&](const bson_iter_t& iter, std::string_view key) {
    if (key != TypeElement) return;
    const std::string where = Member(path, TypeElement);
    if (name) Fail(where, "the element appears twice");
    if (!BSON_ITER_HOLDS_UTF8(&iter)) FailExpected(where, "the record's type name", iter);
    name = ReadText(iter, where);
  });
  if (!name) Fail(path, "the record has no \"_t\" type name");
  return *name;
}

// Null counts as no children. The position in the error paths is counted here; the array's own
// keys are not looked at.
void ReadChildren(const bson_iter_t& array, StartConfig& config, const std::string& where) {
  if (BSON_ITER_HOLDS_NULL(&array)) return;
  if (!BSON_ITER_HOLDS_ARRAY(&array)) FailExpected(where, "an array of records", array);
  bson_t children;
  Nested(array, children, where);
  std::size_t index = 0;
  ForEachElement(children, where, [&](const bson_iter_t& iter, std::string_view) {
    const std::string path = where + "[" + std::to_string(index++) + "]";
    if (!BSON_ITER_HOLDS_DOCUMENT(&iter)) FailExpected(path, "a record document", iter);
    bson_t doc;
    Nested(iter, doc, path);
    const std::string name = RecordTypeName(doc, path);
    Ref<Component> child;
    boost::mp11::mp_for_each<RecordTags>([&](auto tag) {
      using R = typename decltype(tag)::type;
      if (!child && name == TypeInfo::Of<R>().Name()) child = ReadRecord<R>(doc, path);
    });
    if (!child) Fail(path, "unknown record type " + Quote(name));
    for (const Ref<Component>& other : config.components) {
      if (&other->GetType() == &child->GetType()) Fail(path, "a second " + name + " record");
    }
    config.components.push_back(std::move(child));
  });
}

Ref<StartConfig> ReadStartConfig(const bson_t& doc) {
  auto config = MakeRef<StartConfig>(0);
  uint64_t seen = 0;
  bool idSeen = false;
  bool childrenSeen = false;
  ForEachElement(doc, {}, [&](const bson_iter_t& iter, std::string_view key) {
    if (key == Persistence::IdElement) {
      if (idSeen) Fail(Persistence::IdElement, "the element appears twice");
      idSeen = true;
      // Small integers in relaxed JSON are parsed as 32-bit, so both widths have to be accepted.
      if (BSON_ITER_HOLDS_INT64(&iter) || BSON_ITER_HOLDS_INT32(&iter)) {
        config->Id = bson_iter_as_int64(&iter);
      } else {
        FailExpected(Persistence::IdElement, "a 64-bit integer", iter);
      }
    } else if (key == Persistence::ComponentsElement) {
      if (childrenSeen) Fail(Persistence::ComponentsElement, "the element appears twice");
      childrenSeen = true;
      ReadChildren(iter, *config, Persistence::ComponentsElement);
    } else if (key == TypeElement) {
      if (!BSON_ITER_HOLDS_UTF8(&iter)) FailExpected(TypeElement, "a type name", iter);
      const std::string name = ReadText(iter, TypeElement);
      if (name != TypeInfo::Of<StartConfig>().Name()) Fail(TypeElement, "the document holds a " + Quote(name) + ", not a StartConfig");
    } else {
      // A false result is ignored, so unknown top-level elements pass.
      ReadMember(iter, key, *config, seen, {});
    }
  });
  // Has to follow the whole walk, because the components it works with may be the last element of
  // the document.
  Persistence::AfterRead(*config);
  return config;
}

}  // namespace

std::vector<uint8_t> BsonHelper::ToBson(StartConfig& config) {
  // Runs first so that whatever the hooks change is included in the written fields.
  config.BeginSerialize();
  Document top;
  // When DocumentId gives no value, "_id" is absent, and a later read keeps the 0 that
  // ReadStartConfig starts with.
  if (const auto id = Persistence::DocumentId(config)) Check(bson_append_int64(top.doc, Persistence::IdElement, -1, *id), Persistence::IdElement);
  AppendMembers(top.doc, config, {});
  // array is built in place inside top.doc, whose bytes are complete only after the end call
  // below.
  bson_t array;
  Check(bson_append_array_begin(top.doc, Persistence::ComponentsElement, -1, &array), Persistence::ComponentsElement);
  std::size_t index = 0;
  for (const Ref<Component>& child : *Persistence::PersistedChildren(config)) {
    const std::string key = std::to_string(index++);
    AppendChild(&array, key, *child, std::string(Persistence::ComponentsElement) + "[" + key + "]");
  }
  Check(bson_append_array_end(top.doc, &array), Persistence::ComponentsElement);
  const uint8_t* data = bson_get_data(top.doc);
  // Copies the bytes out before top's destructor frees them.
  return std::vector<uint8_t>(data, data + top.doc->len);
}

Ref<StartConfig> BsonHelper::StartConfigFromBson(std::span<const uint8_t> document) {
  // doc borrows the caller's bytes. The smallest document has 5 of them, a four-byte length and
  // the terminating zero, and bson_init_static also fails when the length prefix differs from the
  // given size.
  bson_t doc;
  // libbson asserts on a null buffer: the size check comes first.
  if (document.size() < 5 || !bson_init_static(&doc, document.data(), document.size())) {
    Fail({}, "not a BSON document (" + std::to_string(document.size()) +
                 " bytes that do not match a length prefix and terminating zero)");
  }
  return ReadStartConfig(doc);
}

std::string BsonHelper::ToJson(StartConfig& config) {
  const std::vector<uint8_t> bytes = ToBson(config);
  bson_t doc;
  if (!bson_init_static(&doc, bytes.data(), bytes.size())) Fail({}, "the written document is malformed");
  std::size_t length = 0;
  // libbson allocates this text, so bson_free has to release it.
  std::unique_ptr<char, decltype(&bson_free)> text(bson_as_relaxed_extended_json(&doc, &length), &bson_free);
  if (!text) Fail({}, "the document has no JSON text form");
  return std::string(text.get(), length);
}

Ref<StartConfig> BsonHelper::StartConfigFromJson(std::string_view text) {
  bson_t doc;
  bson_error_t error;
  // libbson asserts on a null buffer.
  const char* data = text.empty() ? "" : text.data();
  if (!bson_init_from_json(&doc, data, static_cast<ssize_t>(text.size()), &error)) {
    throw Exception(std::string("StartConfig JSON text: ") + error.message);
  }
  // Destroys the parsed document however the read ends.
  struct Owned {
    // The guard is set up only after a successful parse. ReadStartConfig can throw, and the
    // strings it stores are copies that do not point into doc.
    bson_t* doc;
    ~Owned() { bson_destroy(doc); }
  } owned{&doc};
  return ReadStartConfig(doc);
}

}  // namespace OrvModel
