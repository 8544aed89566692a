/*
 * Answers which message interfaces a protobuf message implements and reads or writes the few
 * fields those interfaces share, without needing the concrete class. The first question about a
 * message type builds a TypeEntry from its descriptor: a bit set of interfaces taken from the
 * interface option, and pointers to the shared fields that exist with the right type. Later calls
 * find that entry by descriptor address, so Is, the getters and the setters all go through
 * EntryOf. The cache is a static map without a lock, and ProtobufHelper::SetDynamicMessages
 * empties it when the run-time pool changes.
 */
#include "net/message/IMessage.h"

#include "core/Exception.h"
#include "net/message/MessageOptions.pb.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <array>
#include <string_view>

namespace OrvModel {

namespace pb = google::protobuf;

namespace {

// Each kind owns one bit of a uint32_t, so enumerator values must stay below 32.
constexpr uint32_t Bit(MessageInterface kind) { return 1u << static_cast<uint32_t>(kind); }

// An interface with everything it extends.
uint32_t Closure(MessageInterface kind) {
  using I = MessageInterface;
  // Each case adds its own bit to its parent's closure, so IFightMessage also yields
  // IActorMessage, IRequest and IMessage. A new kind needs a case here, or it ends up as a plain
  // IMessage.
  switch (kind) {
    case I::IMessage: return Bit(I::IMessage);
    case I::IRequest: return Bit(I::IRequest) | Closure(I::IMessage);
    case I::IResponse: return Bit(I::IResponse) | Closure(I::IMessage);
    case I::IActorMessage: return Bit(I::IActorMessage) | Closure(I::IRequest);
    case I::IActorRequest: return Bit(I::IActorRequest) | Closure(I::IActorMessage);
    case I::IActorResponse: return Bit(I::IActorResponse) | Closure(I::IResponse);
    case I::IFrameMessage: return Bit(I::IFrameMessage) | Closure(I::IMessage);
    case I::IFightMessage: return Bit(I::IFightMessage) | Closure(I::IActorMessage);
  }
  return Bit(I::IMessage);
}

uint32_t InterfacesNamed(std::string_view name, const pb::Descriptor* descriptor) {
  using I = MessageInterface;
  static constexpr std::array<std::pair<std::string_view, I>, 8> names{{
      {"IMessage", I::IMessage},
      {"IRequest", I::IRequest},
      {"IResponse", I::IResponse},
      {"IActorMessage", I::IActorMessage},
      {"IActorRequest", I::IActorRequest},
      {"IActorResponse", I::IActorResponse},
      {"IFrameMessage", I::IFrameMessage},
      {"IFightMessage", I::IFightMessage},
  }};
  for (const auto& [text, kind] : names) {
    if (text == name) return Closure(kind);
  }
  // Throwing here leaves nothing in the cache, so a type with a misspelt option fails on every
  // lookup.
  throw InvalidOperationException("unknown message interface \"" + std::string(name) + "\" on " +
                                  descriptor->full_name());
}

// The interface fields by number, each only when it has the expected type (a field of another
// type under that number reads as absent rather than failing inside reflection).
enum Property { RpcId, Error, Message, ActorId, Id, PropertyCount };
// Numbers, Types and TypeEntry::fields are all indexed by Property, so they must keep the same
// order.
constexpr std::array<int, PropertyCount> Numbers{90, 91, 92, 93, 94};
constexpr std::array<pb::FieldDescriptor::CppType, PropertyCount> Types{
    pb::FieldDescriptor::CPPTYPE_INT32, pb::FieldDescriptor::CPPTYPE_INT32, pb::FieldDescriptor::CPPTYPE_STRING,
    pb::FieldDescriptor::CPPTYPE_INT64, pb::FieldDescriptor::CPPTYPE_INT64};

struct TypeEntry {
  uint32_t interfaces = 0;
  std::array<const pb::FieldDescriptor*, PropertyCount> fields{};
};

boost::unordered_flat_map<const pb::Descriptor*, TypeEntry>& Entries() {
  static boost::unordered_flat_map<const pb::Descriptor*, TypeEntry> entries;
  return entries;
}

// Returns a reference into a flat map, which moves its elements when it grows: use it before the
// next call that may add an entry, and do not keep it.
const TypeEntry& EntryOf(const IMessage& message) {
  const pb::Descriptor* descriptor = message.GetDescriptor();
  auto& entries = Entries();
  if (const auto found = entries.find(descriptor); found != entries.end()) return found->second;

  TypeEntry entry;
  const auto& options = descriptor->options();
  entry.interfaces = options.HasExtension(OrvModel::interface)
                         ? InterfacesNamed(options.GetExtension(OrvModel::interface), descriptor)
                         : Closure(MessageInterface::IMessage);
  // A missing or unfit field leaves a null slot, which the getters turn into 0 or empty text.
  for (int p = 0; p < PropertyCount; ++p) {
    const pb::FieldDescriptor* field = descriptor->FindFieldByNumber(Numbers[p]);
    if (field != nullptr && !field->is_repeated() && field->cpp_type() == Types[p]) entry.fields[p] = field;
  }
  return entries.emplace(descriptor, entry).first->second;
}

template <class Value, class Get>
Value Read(const IMessage& message, Property property, Get get) {
  const pb::FieldDescriptor* field = EntryOf(message).fields[property];
  return field == nullptr ? Value{} : get(*message.GetReflection(), field);
}

}  // namespace

namespace MessageInterfaces {

// True for inherited kinds too: a message marked IActorResponse also passes for IResponse and
// IMessage, but not for IActorMessage.
bool Is(const IMessage& message, MessageInterface kind) { return (EntryOf(message).interfaces & Bit(kind)) != 0; }

int32_t GetRpcId(const IMessage& message) {
  return Read<int32_t>(message, RpcId, [&](const pb::Reflection& r, auto* f) { return r.GetInt32(message, f); });
}

// Without the field the call does nothing, so callers need not check the message's interface
// first.
void SetRpcId(IMessage& message, int32_t rpcId) {
  if (const auto* field = EntryOf(message).fields[RpcId]) message.GetReflection()->SetInt32(&message, field, rpcId);
}

int32_t GetError(const IMessage& message) {
  return Read<int32_t>(message, Error, [&](const pb::Reflection& r, auto* f) { return r.GetInt32(message, f); });
}

void SetError(IMessage& message, int32_t error) {
  if (const auto* field = EntryOf(message).fields[Error]) message.GetReflection()->SetInt32(&message, field, error);
}

std::string GetMessage(const IMessage& message) {
  return Read<std::string>(message, Message, [&](const pb::Reflection& r, auto* f) { return r.GetString(message, f); });
}

void SetMessage(IMessage& message, const std::string& text) {
  if (const auto* field = EntryOf(message).fields[Message]) message.GetReflection()->SetString(&message, field, text);
}

int64_t GetActorId(const IMessage& message) {
  return Read<int64_t>(message, ActorId, [&](const pb::Reflection& r, auto* f) { return r.GetInt64(message, f); });
}

void SetActorId(IMessage& message, int64_t actorId) {
  if (const auto* field = EntryOf(message).fields[ActorId]) message.GetReflection()->SetInt64(&message, field, actorId);
}

int64_t GetId(const IMessage& message) {
  return Read<int64_t>(message, Id, [&](const pb::Reflection& r, auto* f) { return r.GetInt64(message, f); });
}

void SetId(IMessage& message, int64_t id) {
  if (const auto* field = EntryOf(message).fields[Id]) message.GetReflection()->SetInt64(&message, field, id);
}

// Needed when descriptors are replaced, as a new descriptor at an old address would otherwise get
// the old entry, with field pointers into the freed one.
void ClearCache() { Entries().clear(); }

}  // namespace MessageInterfaces

}  // namespace OrvModel
