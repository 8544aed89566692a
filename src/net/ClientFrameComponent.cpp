/*
 * Queues frame bundles with the session they came from and plays back at most one per update,
 * oldest first. Update publishes the bundle's frame number, finds the opcode table on the parent
 * of the session's network component, and decodes and dispatches the messages in their order
 * within the bundle. An exception from any message leaves Update, and the rest of that bundle is
 * not run.
 */
#include "net/ClientFrameComponent.h"

#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "net/MessageDispatherComponent.h"
#include "net/MessageInfo.h"
#include "net/NetworkComponent.h"
#include "net/OpcodeTypeComponent.h"
#include "net/Session.h"

#include <span>

namespace OrvModel {

void ClientFrameComponent::Add(Session* session, std::shared_ptr<FrameMessage> frameMessage) {
  Queue.push_back(SessionFrameMessage{Ref<Session>(session), std::move(frameMessage)});
}

void ClientFrameComponent::Update() {
  if (Queue.empty()) return;
  // Taken off the queue before anything can throw, so a faulty bundle is not tried again on the
  // next update.
  SessionFrameMessage bundle = std::move(Queue.front());
  Queue.pop_front();
  Frame = bundle.FrameMessage->frame();

  NetworkComponent* network = bundle.Session->Network();
  auto* holder = network != nullptr ? network->GetParent<Entity>() : nullptr;
  auto* opcodes = holder != nullptr ? holder->GetComponent<OpcodeTypeComponent>() : nullptr;
  auto* dispatcher = Game::Scene()->GetComponent<MessageDispatherComponent>();
  if (network == nullptr || opcodes == nullptr || dispatcher == nullptr) {
    throw InvalidOperationException("a frame bundle arrived without a network component, opcode table or dispatcher");
  }
  for (const OneFrameMessage& one : bundle.FrameMessage->messages()) {
    // Checked before narrowing to 16 bits: 65537 would otherwise turn into opcode 1.
    if (one.op() > 0xFFFF) throw InvalidOperationException("frame message opcode out of range: " + std::to_string(one.op()));
    auto opcode = static_cast<uint16_t>(one.op());
    const std::string& body = one.amessage();
    const TypeInfo* type = opcodes->GetType(opcode);
    if (type == nullptr) throw InvalidOperationException("no message type for opcode " + std::to_string(opcode));
    MessagePtr message = network->MessagePacker->DeserializeFrom(
        type, std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    if (!message) throw InvalidOperationException("frame message " + std::to_string(opcode) + " is not a message");
    dispatcher->Handle(bundle.Session.get(), MessageInfo(opcode, message));
  }
}

void ClientFrameComponent::Dispose() {
  // Makes a second Dispose do nothing.
  if (IsDisposed()) return;
  Component::Dispose();
  Queue.clear();
  Frame = 0;
}

}  // namespace OrvModel
