/*
 * Routes each packet of a client session by its opcode and then by its decoded type. Hotfix
 * packets are passed on undecoded, so the callback has to read the bytes itself. Everything else
 * is decoded through the session's network component; frame bundles are then only queued, while
 * other messages are handled before Dispatch returns.
 */
#include "net/client/ClientDispatcher.h"

#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "net/client/ClientFrameComponent.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/message/MessageInfo.h"
#include "net/session/NetworkComponent.h"
#include "net/message/OpcodeHelper.h"
#include "net/message/OuterMessage.pb.h"
#include "net/session/Session.h"
#include "net/session/SessionCallbackComponent.h"

namespace OrvModel {

void ClientDispatcher::Dispatch(Session* session, const Packet& packet) {
  uint16_t opcode = packet.Opcode();
  if (OpcodeHelper::IsClientHotfixMessage(opcode)) {
    auto* callbacks = session->GetComponent<SessionCallbackComponent>();
    if (callbacks == nullptr || !callbacks->MessageCallback) {
      // Which opcodes arrive is up to the peer: logged as its fault, one line, repeats limited.
      throw BadInputException("no message callback on the session for opcode " + std::to_string(opcode));
    }
    callbacks->MessageCallback(session, packet);
    return;
  }

  // The body starts at Packet::Index, so that offset is also taken off the packet's length.
  MessagePtr message =
      session->Network()->Decode(opcode, *packet.Bytes, Packet::Index, packet.Length - Packet::Index);
  if (auto frame = std::dynamic_pointer_cast<FrameMessage>(message)) {
    auto* frames = Game::Scene()->GetComponent<ClientFrameComponent>();
    // A missing component is a setup fault on this side, hence not the BadInputException used for
    // what the peer sends.
    if (frames == nullptr) throw InvalidOperationException("a frame bundle arrived without a ClientFrameComponent");
    frames->Add(session, std::move(frame));
    return;
  }
  auto* dispatcher = Game::Scene()->GetComponent<MessageDispatherComponent>();
  if (dispatcher == nullptr) throw InvalidOperationException("a message arrived without a MessageDispatherComponent");
  dispatcher->Handle(session, MessageInfo(opcode, message));
}

}  // namespace OrvModel
