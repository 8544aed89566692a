#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <memory>
#include <string>

namespace OrvModel {

// Every message type is a Protocol Buffers message (generated, or dynamic for the gameplay
// module's own types).
using IMessage = google::protobuf::Message;
// A decoded message object, as handed to handlers and call continuations.
using MessagePtr = std::shared_ptr<IMessage>;

// The interfaces a message type implements, read from its descriptor (the `interface` option of
// MessageOptions.proto). A type implements an interface and everything it extends.
enum class MessageInterface : uint8_t {
  IMessage,
  IRequest,        // IMessage; RpcId (90)
  IResponse,       // IMessage; Error (91), Message (92), RpcId (90)
  IActorMessage,   // IRequest; ActorId (93)
  IActorRequest,   // IActorMessage
  IActorResponse,  // IResponse
  IFrameMessage,   // IMessage; Id (94)
  IFightMessage,   // IActorMessage; UnitId
};

// Reads and writes the interface properties of any message by field number (reflection; the
// per-descriptor lookups are cached).
namespace MessageInterfaces {

// Whether the message's type implements the interface (directly or through what it extends).
bool Is(const IMessage& message, MessageInterface kind);
inline bool IsRequest(const IMessage& message) { return Is(message, MessageInterface::IRequest); }
inline bool IsResponse(const IMessage& message) { return Is(message, MessageInterface::IResponse); }

// Field 90; 0 when the type has no such field (setting it is then a no-op).
int32_t GetRpcId(const IMessage& message);
void SetRpcId(IMessage& message, int32_t rpcId);
// Field 91.
int32_t GetError(const IMessage& message);
void SetError(IMessage& message, int32_t error);
// Field 92; empty when unset.
std::string GetMessage(const IMessage& message);
void SetMessage(IMessage& message, const std::string& text);
// Field 93.
int64_t GetActorId(const IMessage& message);
void SetActorId(IMessage& message, int64_t actorId);
// Field 94.
int64_t GetId(const IMessage& message);
void SetId(IMessage& message, int64_t id);

// Forgets the per-descriptor lookups (when a run-time descriptor pool is replaced).
void ClearCache();

}  // namespace MessageInterfaces

}  // namespace OrvModel
