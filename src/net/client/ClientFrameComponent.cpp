/*
 * Queues frame bundles with their session and plays back at most one per update, oldest first.
 * Each message is decoded by the session's network component and handed to the root scene's
 * dispatcher in bundle order. Undecodable messages are logged and skipped, whereas missing
 * components end the update with an exception.
 */
#include "net/client/ClientFrameComponent.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/message/MessageInfo.h"
#include "net/session/NetworkComponent.h"
#include "net/session/Session.h"

#include <span>

namespace OrvModel {

void ClientFrameComponent::Add(Session* session, std::shared_ptr<FrameMessage> frameMessage) {
  Queue.push_back(SessionFrameMessage{Ref<Session>(session), std::move(frameMessage)});
}

void ClientFrameComponent::Update() {
  if (Queue.empty()) return;
  SessionFrameMessage bundle = std::move(Queue.front());
  // Removed before any work, so a bundle that causes an exception is not played again.
  Queue.pop_front();
  Frame = bundle.FrameMessage->frame();

  NetworkComponent* network = bundle.Session->Network();
  auto* dispatcher = Game::Scene()->GetComponent<MessageDispatherComponent>();
  if (network == nullptr || dispatcher == nullptr) {
    throw InvalidOperationException("a frame bundle arrived without a network component or dispatcher");
  }
  for (const OneFrameMessage& one : bundle.FrameMessage->messages()) {
    MessagePtr message;
    // The narrowed value is not used until the range check below has passed: 65537 would become 1
    // here, but is rejected first.
    auto opcode = static_cast<uint16_t>(one.op());
    try {
      if (one.op() > 0xFFFF) throw BadInputException("frame message opcode out of range: " + std::to_string(one.op()));
      const std::string& body = one.amessage();
      message = network->Decode(opcode, std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()), 0,
                                static_cast<int>(body.size()));
      if (!message) throw BadInputException("frame message " + std::to_string(opcode) + " is not a message");
    } catch (const BadInputException& e) {
      // The server's bytes are at fault: one line naming it, and the bundle's other messages still run.
      Log::BadInput(bundle.Session->IsDisposed() ? std::string("(closed session)")
                                                 : bundle.Session->RemoteAddress().ToString(),
                    e.what());
      continue;
    }
    // Outside the try block, so a BadInputException thrown by a handler is not logged as the
    // server's fault; it leaves Update and the remaining messages are dropped.
    dispatcher->Handle(bundle.Session.get(), MessageInfo(opcode, message));
  }
}

void ClientFrameComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  Queue.clear();
  Frame = 0;
}

}  // namespace OrvModel
