/*
 * Turns messages into wire bytes or JSON text and back, starting from a TypeInfo whose full name
 * is looked up among the generated protobuf types and then in an optional run-time pool. Prototype
 * does that lookup and caches the default instance; FromBytes, FromJson and Create make new
 * messages from it. Encoding to bytes fills unset required fields first, while decoding parses
 * partially and accepts gaps. JSON goes through the binary form in both directions, using a
 * resolver for the pool that owns the type. The caches and the run-time pool are unlocked statics,
 * and SetDynamicMessages changes them together.
 */
#include "net/message/ProtobufHelper.h"

#include "core/Exception.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/type_resolver.h>
#include <google/protobuf/util/type_resolver_util.h>

#include <climits>
#include <memory>
#include <string>

namespace OrvModel {

namespace pb = google::protobuf;

namespace {

// The resolvers are built with this prefix and TypeUrl puts it before the full name; the two must
// agree or the type is not found.
constexpr const char* TypeUrlPrefix = "type.googleapis.com";
// Deeper than any real message; stops a required field of a self-containing type from
// recursing without end.
constexpr int MaxFillDepth = 64;

// A copy of a pool's message types with every required field made optional: the same wire
// format, but the JSON reader, which refuses a text without a required member, accepts it.
class RelaxedPool {
 public:
  // The resolver keeps a pointer to pool_, so pool_ is declared first: it is built before the
  // resolver and destroyed after it.
  RelaxedPool() : resolver_(pb::util::NewTypeResolverForDescriptorPool(TypeUrlPrefix, &pool_)) {}

  // The resolver over the copy, holding `descriptor`'s file and its imports.
  pb::util::TypeResolver& ResolverFor(const pb::Descriptor* descriptor) {
    Ensure(descriptor->file());
    return *resolver_;
  }

 private:
  static void Relax(pb::DescriptorProto& message) {
    for (auto& field : *message.mutable_field()) {
      if (field.label() == pb::FieldDescriptorProto::LABEL_REQUIRED) field.set_label(pb::FieldDescriptorProto::LABEL_OPTIONAL);
    }
    for (auto& nested : *message.mutable_nested_type()) Relax(nested);
  }

  // Copies a file into pool_ once, imports first, because BuildFile needs the imported files to be
  // in the pool already. The name is recorded only after a successful build.
  void Ensure(const pb::FileDescriptor* file) {
    if (built_.contains(file->name())) return;
    for (int i = 0; i < file->dependency_count(); ++i) Ensure(file->dependency(i));
    pb::FileDescriptorProto proto;
    file->CopyTo(&proto);
    for (auto& message : *proto.mutable_message_type()) Relax(message);
    if (pool_.BuildFile(proto) == nullptr) throw InvalidOperationException("cannot describe " + file->name() + " for JSON");
    built_.insert(file->name());
  }

  pb::DescriptorPool pool_;
  std::unique_ptr<pb::util::TypeResolver> resolver_;
  boost::unordered_flat_set<std::string> built_;
};

// Where message types are looked up by full name, after the generated ones.
struct DynamicMessages {
  // The pool and factory are borrowed, while the two resolver objects below are owned here. All
  // four are null while no run-time pool is set.
  const pb::DescriptorPool* pool = nullptr;
  pb::MessageFactory* factory = nullptr;
  std::unique_ptr<pb::util::TypeResolver> resolver;
  std::unique_ptr<RelaxedPool> relaxed;
};

DynamicMessages& Dynamic() {
  static DynamicMessages dynamic;
  return dynamic;
}

// Type descriptor to its default instance, so that a decode costs one hash lookup instead of a
// name search in the pools.
boost::unordered_flat_map<const TypeInfo*, const IMessage*>& Prototypes() {
  static boost::unordered_flat_map<const TypeInfo*, const IMessage*> prototypes;
  return prototypes;
}

// The JSON transcoder works from a type resolver over the pool that holds the message type.
pb::util::TypeResolver& ResolverFor(const pb::Descriptor* descriptor) {
  static const std::unique_ptr<pb::util::TypeResolver> generated(
      pb::util::NewTypeResolverForDescriptorPool(TypeUrlPrefix, pb::DescriptorPool::generated_pool()));
  DynamicMessages& dynamic = Dynamic();
  // The pool that owns the descriptor's file decides, so a generated type keeps the generated
  // resolver even while a run-time pool is set.
  if (dynamic.pool != nullptr && descriptor->file()->pool() == dynamic.pool) return *dynamic.resolver;
  return *generated;
}

// Two separate copies are kept because RelaxedPool tells files apart by name only, and both pools
// may hold a file of the same name.
pb::util::TypeResolver& RelaxedResolverFor(const pb::Descriptor* descriptor) {
  static RelaxedPool generated;
  DynamicMessages& dynamic = Dynamic();
  if (dynamic.pool != nullptr && descriptor->file()->pool() == dynamic.pool) return dynamic.relaxed->ResolverFor(descriptor);
  return generated.ResolverFor(descriptor);
}

std::string TypeUrl(const pb::Descriptor* descriptor) {
  return std::string(TypeUrlPrefix) + "/" + descriptor->full_name();
}

std::string TypeName(const TypeInfo* type) { return type == nullptr ? "(null)" : type->FullName(); }

const IMessage& PrototypeOrThrow(const TypeInfo* type) {
  const IMessage* prototype = ProtobufHelper::Prototype(type);
  if (prototype == nullptr) throw ArgumentException("not a message type: " + TypeName(type));
  return *prototype;
}

// Writes the value a getter would already return; what changes is the presence bit, which makes
// the field count as set and be written to the wire.
void SetDefault(IMessage& message, const pb::Reflection& reflection, const pb::FieldDescriptor* field) {
  switch (field->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32: reflection.SetInt32(&message, field, field->default_value_int32()); break;
    case pb::FieldDescriptor::CPPTYPE_INT64: reflection.SetInt64(&message, field, field->default_value_int64()); break;
    case pb::FieldDescriptor::CPPTYPE_UINT32: reflection.SetUInt32(&message, field, field->default_value_uint32()); break;
    case pb::FieldDescriptor::CPPTYPE_UINT64: reflection.SetUInt64(&message, field, field->default_value_uint64()); break;
    case pb::FieldDescriptor::CPPTYPE_DOUBLE: reflection.SetDouble(&message, field, field->default_value_double()); break;
    case pb::FieldDescriptor::CPPTYPE_FLOAT: reflection.SetFloat(&message, field, field->default_value_float()); break;
    case pb::FieldDescriptor::CPPTYPE_BOOL: reflection.SetBool(&message, field, field->default_value_bool()); break;
    case pb::FieldDescriptor::CPPTYPE_ENUM: reflection.SetEnum(&message, field, field->default_value_enum()); break;
    case pb::FieldDescriptor::CPPTYPE_STRING: reflection.SetString(&message, field, field->default_value_string()); break;
    case pb::FieldDescriptor::CPPTYPE_MESSAGE: break;  // handled by the caller
  }
}

// Walks the fields by reflection and recurses only into children that are incomplete. Depth starts
// at 0, so levels up to 64 are filled and level 65 throws, as happens with a type that requires a
// message of its own type.
void Fill(IMessage& message, int depth) {
  if (depth > MaxFillDepth) {
    throw InvalidOperationException("message nesting too deep to fill its required fields: " +
                                    message.GetDescriptor()->full_name());
  }
  const pb::Descriptor* descriptor = message.GetDescriptor();
  const pb::Reflection* reflection = message.GetReflection();
  for (int i = 0; i < descriptor->field_count(); ++i) {
    const pb::FieldDescriptor* field = descriptor->field(i);
    const bool embedded = field->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE;
    if (field->is_repeated()) {
      // A repeated scalar may be empty without being incomplete; only elements that are messages
      // can lack required fields.
      if (!embedded) continue;
      const int count = reflection->FieldSize(message, field);
      for (int j = 0; j < count; ++j) {
        IMessage* element = reflection->MutableRepeatedMessage(&message, field, j);
        if (!element->IsInitialized()) Fill(*element, depth + 1);
      }
      continue;
    }
    if (embedded) {
      // An absent optional message stays absent. For a required one, MutableMessage creates it and
      // marks it present, even if it has no required fields of its own.
      if (!field->is_required() && !reflection->HasField(message, field)) continue;
      IMessage* child = reflection->MutableMessage(&message, field);
      if (!child->IsInitialized()) Fill(*child, depth + 1);
      continue;
    }
    if (field->is_required() && !reflection->HasField(message, field)) SetDefault(message, *reflection, field);
  }
}

}  // namespace

std::vector<uint8_t> ProtobufHelper::ToBytes(IMessage& message) {
  std::vector<uint8_t> bytes;
  ToBytes(message, bytes);
  return bytes;
}

void ProtobufHelper::ToBytes(IMessage& message, std::vector<uint8_t>& bytes) {
  // Generated types answer IsInitialized from their presence bits: the usual, complete message
  // skips the reflective walk.
  if (!message.IsInitialized()) FillRequiredFields(message);
  // ByteSizeLong also stores the sizes of nested messages, which SerializeWithCachedSizesToArray
  // relies on, so the message must not change between the two calls.
  const std::size_t size = message.ByteSizeLong();
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw InvalidOperationException("message too large to encode: " + message.GetDescriptor()->full_name() + ", " +
                                    std::to_string(size) + " bytes");
  }
  bytes.resize(size);
  message.SerializeWithCachedSizesToArray(bytes.data());
}

void ProtobufHelper::FillRequiredFields(IMessage& message) { Fill(message, 0); }

MessagePtr ProtobufHelper::FromBytes(const TypeInfo* type, std::span<const uint8_t> bytes) {
  MessagePtr message(PrototypeOrThrow(type).New());
  Parse(*message, bytes.data(), bytes.size());
  return message;
}

MessagePtr ProtobufHelper::FromBytes(const TypeInfo* type, std::span<const uint8_t> bytes, int index, int length) {
  // Converting before adding avoids int overflow. With 10 bytes, index 4 and length 6 pass (4 + 6
  // = 10), length 7 is refused, and index 10 with length 0 gives an empty body.
  if (index < 0 || length < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(length) > bytes.size()) {
    ThrowBadSlice(type, bytes.size(), index, length);
  }
  return FromBytes(type, bytes.subspan(static_cast<std::size_t>(index), static_cast<std::size_t>(length)));
}

MessagePtr ProtobufHelper::FromBytes(const TypeInfo* type, const uint8_t* bytes, int index, int length) {
  // A null pointer is accepted with length 0, and the early return below then avoids any
  // arithmetic on it.
  if (index < 0 || length < 0 || (bytes == nullptr && length > 0)) {
    throw ArgumentException("bad slice for " + TypeName(type) + ": index " + std::to_string(index) + ", length " +
                            std::to_string(length));
  }
  if (length == 0) return FromBytes(type, std::span<const uint8_t>());
  return FromBytes(type, std::span<const uint8_t>(bytes + index, static_cast<std::size_t>(length)));
}

void ProtobufHelper::MergeFrom(IMessage& message, std::span<const uint8_t> bytes) {
  // The old contents are gone even when the bytes turn out malformed and Parse throws.
  message.Clear();
  Parse(message, bytes.data(), bytes.size());
}

void ProtobufHelper::ThrowBadSlice(const TypeInfo* type, std::size_t size, int index, int length) {
  throw ArgumentException("bad slice for " + TypeName(type) + ": index " + std::to_string(index) + ", length " +
                          std::to_string(length) + " in " + std::to_string(size) + " bytes");
}

void ProtobufHelper::Parse(IMessage& message, const uint8_t* bytes, std::size_t size) {
  // The parser takes an int, so a larger size must be refused before the cast below.
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw ArgumentException("message body too large: " + std::to_string(size) + " bytes");
  }
  // Partial: missing fields keep their defaults.
  if (!message.ParsePartialFromArray(bytes, static_cast<int>(size))) {
    throw BadInputException("cannot decode " + message.GetDescriptor()->full_name() + " from " + std::to_string(size) +
                    " bytes: malformed message body");
  }
}

std::string ProtobufHelper::ToJson(const IMessage& message) {
  // Through the binary form, written partially: the library's own printer serialises with a
  // completeness check that aborts on unset required fields.
  const pb::Descriptor* descriptor = message.GetDescriptor();
  std::string binary;
  if (!message.SerializePartialToString(&binary)) {
    throw InvalidOperationException("cannot encode " + descriptor->full_name());
  }
  pb::util::JsonPrintOptions options;
  // Unset scalar fields would otherwise be left out of the text.
  options.always_print_primitive_fields = true;
  // Otherwise a field such as unit_id would appear as unitId.
  options.preserve_proto_field_names = true;
  std::string text;
  const auto status = pb::util::BinaryToJsonString(&ResolverFor(descriptor), TypeUrl(descriptor), binary, &text, options);
  if (!status.ok()) {
    throw InvalidOperationException("cannot write " + descriptor->full_name() + " as JSON: " +
                                    std::string(status.message()));
  }
  return text;
}

// Two steps: the relaxed copy of the type turns the text into wire bytes, then the real type
// parses them. A text without a required member passes both, and ToBytes later fills that field if
// the message is encoded.
MessagePtr ProtobufHelper::FromJson(const TypeInfo* type, std::string_view text) {
  MessagePtr message(PrototypeOrThrow(type).New());
  const pb::Descriptor* descriptor = message->GetDescriptor();
  pb::util::JsonParseOptions options;
  options.ignore_unknown_fields = true;
  std::string binary;
  const auto status = pb::util::JsonToBinaryString(&RelaxedResolverFor(descriptor), TypeUrl(descriptor),
                                                   pb::StringPiece(text.data(), text.size()), &binary, options);
  if (!status.ok()) {
    throw Exception("cannot read " + descriptor->full_name() + " from JSON text: " + std::string(status.message()));
  }
  // Partial, as for bodies: a member that is not in the text keeps its default.
  Parse(*message, reinterpret_cast<const uint8_t*>(binary.data()), binary.size());
  return message;
}

MessagePtr ProtobufHelper::Create(const TypeInfo* type) { return MessagePtr(PrototypeOrThrow(type).New()); }

const pb::Descriptor* ProtobufHelper::FindDescriptor(const TypeInfo* type) {
  const IMessage* prototype = Prototype(type);
  return prototype == nullptr ? nullptr : prototype->GetDescriptor();
}

const IMessage* ProtobufHelper::Prototype(const TypeInfo* type) {
  if (type == nullptr) return nullptr;
  auto& prototypes = Prototypes();
  // The name is checked on a hit: a descriptor of a scripted type may be freed and another one
  // made at its address.
  if (const auto found = prototypes.find(type);
      found != prototypes.end() && found->second->GetDescriptor()->full_name() == type->FullName()) {
    return found->second;
  }

  // Reached on a miss or on a stale hit, where the stored name differs; insert_or_assign below
  // then overwrites the old entry, which emplace would leave in place.
  const IMessage* prototype = nullptr;
  // Generated types win when both pools know the name. The factory owns the prototype, so callers
  // make their own message with New and must not delete it.
  if (const pb::Descriptor* descriptor = pb::DescriptorPool::generated_pool()->FindMessageTypeByName(type->FullName())) {
    prototype = pb::MessageFactory::generated_factory()->GetPrototype(descriptor);
  } else if (const DynamicMessages& dynamic = Dynamic(); dynamic.pool != nullptr) {
    if (const pb::Descriptor* found = dynamic.pool->FindMessageTypeByName(type->FullName())) {
      prototype = dynamic.factory->GetPrototype(found);
    }
  }
  // Unknown names are not kept: they are looked up again, which only failing decodes pay for.
  if (prototype != nullptr) prototypes.insert_or_assign(type, prototype);
  return prototype;
}

void ProtobufHelper::SetDynamicMessages(const pb::DescriptorPool* pool, pb::MessageFactory* factory) {
  // Checked before anything is assigned, so a refused call leaves the previous pool in use.
  if (pool != nullptr && factory == nullptr) throw ArgumentException("a descriptor pool needs its message factory");
  DynamicMessages& dynamic = Dynamic();
  dynamic.pool = pool;
  dynamic.factory = pool == nullptr ? nullptr : factory;
  dynamic.resolver.reset(pool == nullptr ? nullptr : pb::util::NewTypeResolverForDescriptorPool(TypeUrlPrefix, pool));
  // A fresh copy is needed even for a pool with the same file names, as the old one would count
  // those files as already built.
  dynamic.relaxed = pool == nullptr ? nullptr : std::make_unique<RelaxedPool>();
  // Both caches may hold pointers into the replaced pool or its factory, and a hit would read
  // through them, so they are emptied before the next lookup.
  Prototypes().clear();
  MessageInterfaces::ClearCache();
}

}  // namespace OrvModel
