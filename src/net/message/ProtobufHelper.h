#pragma once

#include "core/TypeInfo.h"
#include "net/message/IMessage.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace OrvModel {

// Encoding of message bodies with Protocol Buffers, creation of messages from their type
// descriptors, and the JSON text of messages. Main thread only (the lookup caches are unlocked).
//
// Every field is on the wire: unset required fields are given their defaults before encoding.
// Reading is lenient: a body with missing fields gives a message with those fields at their
// defaults, since peers may be built from other versions of the message definitions. The
// two-step initialisation of framework objects does not apply: messages are not Objects.
class ProtobufHelper {
 public:
  // The message's body bytes (fills unset required fields first, so it may change the message).
  static std::vector<uint8_t> ToBytes(IMessage& message);
  // The same into a reused buffer (its contents are replaced).
  static void ToBytes(IMessage& message, std::vector<uint8_t>& bytes);
  // Gives every unset required field its default, recursively into embedded messages.
  static void FillRequiredFields(IMessage& message);

  // A new message of `type` read from the bytes. Fails with a text naming the type on a null or
  // unknown type and on malformed bytes.
  static MessagePtr FromBytes(const TypeInfo* type, std::span<const uint8_t> bytes);
  // The same from bytes[index, index + length); a slice outside the array is an argument error.
  static MessagePtr FromBytes(const TypeInfo* type, std::span<const uint8_t> bytes, int index, int length);
  // The same from a bare pointer: only the signs of index and length can be checked.
  static MessagePtr FromBytes(const TypeInfo* type, const uint8_t* bytes, int index, int length);
  // Typed forms for generated message types.
  template <class T>
  static std::shared_ptr<T> FromBytes(std::span<const uint8_t> bytes);
  template <class T>
  static std::shared_ptr<T> FromBytes(std::span<const uint8_t> bytes, int index, int length);
  // Reads the bytes into an existing message (replacing its contents); fails on malformed bytes.
  static void MergeFrom(IMessage& message, std::span<const uint8_t> bytes);

  // The message as JSON text: every field, unset ones with their defaults, names as declared.
  static std::string ToJson(const IMessage& message);
  // A new message of `type` read from JSON text; unknown members are ignored, missing ones keep
  // their defaults. Fails with a text naming the type.
  static MessagePtr FromJson(const TypeInfo* type, std::string_view text);

  // A new, empty message of `type`; fails on a null or unknown type.
  static MessagePtr Create(const TypeInfo* type);
  // The default instance of `type` (its descriptor named TypeInfo::FullName()), or null when no
  // known message type has that name. Cached per type.
  static const IMessage* Prototype(const TypeInfo* type);
  // The descriptor of `type`, or null.
  static const google::protobuf::Descriptor* FindDescriptor(const TypeInfo* type);

  // Lets the message types of a descriptor pool built at run time (the gameplay module's own
  // messages) be found by full name after the generated ones; both must outlive their use.
  // Null clears it. Drops every cached lookup, so types of a replaced pool are not reused.
  static void SetDynamicMessages(const google::protobuf::DescriptorPool* pool,
                                 google::protobuf::MessageFactory* factory);

 private:
  [[noreturn]] static void ThrowBadSlice(const TypeInfo* type, std::size_t size, int index, int length);
  static void Parse(IMessage& message, const uint8_t* bytes, std::size_t size);
};

template <class T>
std::shared_ptr<T> ProtobufHelper::FromBytes(std::span<const uint8_t> bytes) {
  static_assert(std::is_base_of_v<IMessage, T>, "FromBytes<T> reads a generated message type");
  auto message = std::make_shared<T>();
  Parse(*message, bytes.data(), bytes.size());
  return message;
}

template <class T>
std::shared_ptr<T> ProtobufHelper::FromBytes(std::span<const uint8_t> bytes, int index, int length) {
  static_assert(std::is_base_of_v<IMessage, T>, "FromBytes<T> reads a generated message type");
  if (index < 0 || length < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(length) > bytes.size()) {
    ThrowBadSlice(&TypeInfo::Of<T>(), bytes.size(), index, length);
  }
  return FromBytes<T>(bytes.subspan(static_cast<std::size_t>(index), static_cast<std::size_t>(length)));
}

}  // namespace OrvModel
