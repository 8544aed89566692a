#pragma once

#include "core/Component.h"
#include "core/DoubleMap.h"
#include "core/SystemKinds.h"
#include "core/TypeInfo.h"
#include "net/message/IMessage.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <google/protobuf/descriptor.h>

#include <cstdint>

namespace OrvModel {

// The two-way table between opcodes and message types, built when the component wakes from the
// registered types marked with MessageAttribute. A duplicated opcode or type keeps its first
// entry. Main thread only.
class OpcodeTypeComponent : public Component {
 public:
  using Component::GetType;

  // Rebuilds the table from DllHelper::GetRegisteredTypes(), in registration order.
  void Awake();

  // The type registered for the opcode, or null.
  const TypeInfo* GetType(uint16_t opcode) const { return opcodeTypes.GetValueByKey(opcode); }
  // The opcode of the type, or 0 when it has none.
  uint16_t GetOpcode(const TypeInfo* type) const { return opcodeTypes.GetKeyByValue(type); }
  // The opcode of a message object's type (found by its descriptor), or 0.
  uint16_t GetOpcode(const IMessage& message) const;

  // Drops the table. Disposing twice does nothing.
  void Dispose() override;

  // Opcode <-> message type.
  DoubleMap<uint16_t, const TypeInfo*> opcodeTypes;

 private:
  // Message descriptor to opcode, for objects whose native type does not name their message
  // type (dynamic messages).
  boost::unordered_flat_map<const google::protobuf::Descriptor*, uint16_t> descriptorOpcodes_;
};

// Builds the table when the component is added.
class OpcodeTypeComponentAwakeSystem : public AwakeSystem<OpcodeTypeComponent> {
 public:
  void Awake(OpcodeTypeComponent* self) override { self->Awake(); }
};

}  // namespace OrvModel
