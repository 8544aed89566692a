/*
 * Fills and queries the table between opcodes and message types; a second map by protobuf
 * descriptor lets a message object be traced to its opcode.
 */
#include "net/message/OpcodeTypeComponent.h"

#include "core/DllHelper.h"
#include "net/message/MessageAttribute.h"
#include "net/message/ProtobufHelper.h"

namespace OrvModel {

void OpcodeTypeComponent::Awake() {
  opcodeTypes.Clear();
  descriptorOpcodes_.clear();
  for (const TypeInfo* type : DllHelper::GetRegisteredTypes()) {
    const auto attributes = type->GetAttributes<MessageAttribute>();
    if (attributes.empty()) continue;
    const uint16_t opcode = attributes.front()->Opcode();
    // Both sides are checked so the table stays one to one, and a skipped type adds no descriptor
    // entry either.
    if (opcodeTypes.ContainsKey(opcode) || opcodeTypes.ContainsValue(type)) continue;
    opcodeTypes.Add(opcode, type);
    // Without a known descriptor the type is still found by opcode.
    if (const auto* descriptor = ProtobufHelper::FindDescriptor(type)) descriptorOpcodes_.emplace(descriptor, opcode);
  }
}

uint16_t OpcodeTypeComponent::GetOpcode(const IMessage& message) const {
  const auto found = descriptorOpcodes_.find(message.GetDescriptor());
  return found == descriptorOpcodes_.end() ? 0 : found->second;
}

void OpcodeTypeComponent::Dispose() {
  if (IsDisposed()) return;
  opcodeTypes.Clear();
  descriptorOpcodes_.clear();
  Component::Dispose();
}

}  // namespace OrvModel
