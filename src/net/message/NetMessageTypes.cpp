/*
 * Builds the assembly through which the message subsystem announces itself: three lifecycle
 * systems and the runtime's protobuf message types, each tagged with its opcode.
 * OpcodeTypeComponent::Awake later reads those tags from the registered types and fills its table
 * in registration order. A message type that is not registered gets no opcode in that table.
 */
#include "net/message/NetMessageTypes.h"

#include "core/ObjectSystemAttribute.h"
#include "net/message/MessageAttribute.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/message/Opcode.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"

#include <memory>

namespace OrvModel {

namespace {

// Message types are generated classes, not framework objects: they enter the module by their
// descriptor.
template <class T>
void RegisterMessage(Assembly& assembly, uint16_t opcode) {
  // The opcode travels as a MessageAttribute, the mark that OpcodeTypeComponent::Awake looks for;
  // types without it are passed over.
  assembly.Register(TypeInfo::Of<T>(), {std::make_shared<const MessageAttribute>(opcode)});
}

}  // namespace

Assembly NetMessageTypes() {
  Assembly assembly("NetMessages");
  assembly.Register<OpcodeTypeComponentAwakeSystem>(ObjectSystemAttribute());
  assembly.Register<MessageDispatherComponentAwakeSystem>(ObjectSystemAttribute());
  assembly.Register<MessageDispatherComponentLoadSystem>(ObjectSystemAttribute());
  // On a clash the order decides: the first type to claim an opcode keeps it, and the later one
  // gets no entry.
  RegisterMessage<FrameMessage>(assembly, Opcode::FrameMessage);
  RegisterMessage<OneFrameMessage>(assembly, Opcode::OneFrameMessage);
  RegisterMessage<Actor_Test>(assembly, OuterOpcode::Actor_Test);
  RegisterMessage<Actor_TestRequest>(assembly, OuterOpcode::Actor_TestRequest);
  RegisterMessage<Actor_TestResponse>(assembly, OuterOpcode::Actor_TestResponse);
  RegisterMessage<Actor_TransferRequest>(assembly, OuterOpcode::Actor_TransferRequest);
  RegisterMessage<Actor_TransferResponse>(assembly, OuterOpcode::Actor_TransferResponse);
  RegisterMessage<C2G_EnterMap>(assembly, OuterOpcode::C2G_EnterMap);
  RegisterMessage<G2C_EnterMap>(assembly, OuterOpcode::G2C_EnterMap);
  RegisterMessage<UnitInfo>(assembly, OuterOpcode::UnitInfo);
  RegisterMessage<Actor_CreateUnits>(assembly, OuterOpcode::Actor_CreateUnits);
  RegisterMessage<Frame_ClickMap>(assembly, OuterOpcode::Frame_ClickMap);
  RegisterMessage<C2M_Reload>(assembly, OuterOpcode::C2M_Reload);
  RegisterMessage<M2C_Reload>(assembly, OuterOpcode::M2C_Reload);
  RegisterMessage<C2R_Ping>(assembly, OuterOpcode::C2R_Ping);
  RegisterMessage<R2C_Ping>(assembly, OuterOpcode::R2C_Ping);
  return assembly;
}

}  // namespace OrvModel
