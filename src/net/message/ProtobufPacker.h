/*
 * Overrides the IMessagePacker interface, so callers that hold the base class reach ProtobufHelper
 * by virtual call. The using-declaration keeps any further DeserializeFrom overloads of the base
 * visible, which the overrides below would otherwise hide by name.
 */
#pragma once

#include "net/message/IMessagePacker.h"

namespace OrvModel {

// The client's packer: Protocol Buffers bodies (ProtobufHelper) and protobuf's JSON text.
class ProtobufPacker : public IMessagePacker {
 public:
  using IMessagePacker::DeserializeFrom;

  std::vector<uint8_t> SerializeToByteArray(IMessage& message) override;
  void SerializeTo(IMessage& message, std::vector<uint8_t>& bytes) override;
  std::string SerializeToText(const IMessage& message) override;
  MessagePtr DeserializeFrom(const TypeInfo* type, std::span<const uint8_t> bytes) override;
  MessagePtr DeserializeFrom(const TypeInfo* type, std::span<const uint8_t> bytes, int index, int count) override;
  MessagePtr DeserializeFrom(const TypeInfo* type, const uint8_t* bytes, int index, int count) override;
  MessagePtr DeserializeFrom(const TypeInfo* type, std::string_view text) override;
};

}  // namespace OrvModel
