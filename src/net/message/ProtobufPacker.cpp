/*
 * Forwards the whole packer interface to ProtobufHelper and adds no state: byte forms go through
 * ToBytes and FromBytes, text forms through ToJson and FromJson.
 */
#include "net/message/ProtobufPacker.h"

#include "net/message/ProtobufHelper.h"

namespace OrvModel {

std::vector<uint8_t> ProtobufPacker::SerializeToByteArray(IMessage& message) { return ProtobufHelper::ToBytes(message); }

void ProtobufPacker::SerializeTo(IMessage& message, std::vector<uint8_t>& bytes) { ProtobufHelper::ToBytes(message, bytes); }

std::string ProtobufPacker::SerializeToText(const IMessage& message) { return ProtobufHelper::ToJson(message); }

MessagePtr ProtobufPacker::DeserializeFrom(const TypeInfo* type, std::span<const uint8_t> bytes) {
  return ProtobufHelper::FromBytes(type, bytes);
}

MessagePtr ProtobufPacker::DeserializeFrom(const TypeInfo* type, std::span<const uint8_t> bytes, int index, int count) {
  return ProtobufHelper::FromBytes(type, bytes, index, count);
}

// A raw pointer carries no length, so the range given by index and count has to lie inside the
// caller's buffer; nothing here can check it.
MessagePtr ProtobufPacker::DeserializeFrom(const TypeInfo* type, const uint8_t* bytes, int index, int count) {
  return ProtobufHelper::FromBytes(type, bytes, index, count);
}

MessagePtr ProtobufPacker::DeserializeFrom(const TypeInfo* type, std::string_view text) {
  return ProtobufHelper::FromJson(type, text);
}

}  // namespace OrvModel
