#pragma once

#include "core/TypeInfo.h"
#include "net/message/IMessage.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// Encodes and decodes message bodies for a network component.
class IMessagePacker {
 public:
  virtual ~IMessagePacker() = default;

  // The message's body bytes. Unset required fields are given their defaults first, so every
  // field is on the wire.
  virtual std::vector<uint8_t> SerializeToByteArray(IMessage& message) = 0;
  // The same, into a reused buffer (replaces its contents).
  virtual void SerializeTo(IMessage& message, std::vector<uint8_t>& bytes) = 0;
  // The message as JSON text.
  virtual std::string SerializeToText(const IMessage& message) = 0;
  // A new message of `type` read from the bytes (fails on malformed input or an unknown type).
  virtual MessagePtr DeserializeFrom(const TypeInfo* type, std::span<const uint8_t> bytes) = 0;
  // The same from bytes[index, index + count); a slice outside the array is an argument error.
  virtual MessagePtr DeserializeFrom(const TypeInfo* type, std::span<const uint8_t> bytes, int index, int count) = 0;
  // The same from a bare pointer: only the signs of index and count can be checked.
  virtual MessagePtr DeserializeFrom(const TypeInfo* type, const uint8_t* bytes, int index, int count) = 0;
  // A new message of `type` read from JSON text.
  virtual MessagePtr DeserializeFrom(const TypeInfo* type, std::string_view text) = 0;

  template <class T>
  std::shared_ptr<T> DeserializeFrom(std::span<const uint8_t> bytes) {
    return std::static_pointer_cast<T>(DeserializeFrom(&TypeInfo::Of<T>(), bytes));
  }
  template <class T>
  std::shared_ptr<T> DeserializeFrom(std::span<const uint8_t> bytes, int index, int count) {
    return std::static_pointer_cast<T>(DeserializeFrom(&TypeInfo::Of<T>(), bytes, index, count));
  }
  template <class T>
  std::shared_ptr<T> DeserializeFrom(const uint8_t* bytes, int index, int count) {
    return std::static_pointer_cast<T>(DeserializeFrom(&TypeInfo::Of<T>(), bytes, index, count));
  }
  template <class T>
  std::shared_ptr<T> DeserializeFrom(std::string_view text) {
    return std::static_pointer_cast<T>(DeserializeFrom(&TypeInfo::Of<T>(), text));
  }
};

}  // namespace OrvModel
