/*
 * Runs a demo game server over TCP or KCP that answers a small set of messages. The start
 * functions add a component to the game scene; its awake system installs the packer and a
 * dispatcher and opens the listener, leaving a failure in ListenFailure for the start function to
 * throw. DemoServerComponent records the last activity of each accepted session: Accept enforces
 * the connection limit with that record, Dispatch refreshes it through Touch, and CloseIdle drops
 * silent sessions. StartDemoServer also registers the systems of both components, which
 * StartDemoKcpServer leaves to its caller.
 */
#include "DemoServer.h"

#include "core/EventSystem.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/ObjectSystemAttribute.h"
#include "core/Scene.h"
#include "net/message/IMessage.h"
#include "net/message/OpcodeHelper.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"
#include "net/message/ProtobufPacker.h"
#include "net/session/Session.h"
#include "net/transport/SocketError.h"
#include "orv/Model.h"
#include "core/TimeHelper.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace OrvDemo {

using namespace OrvModel;

// Looks up the error configured for a request type. A type that is not in the table gives 0, which
// the replies treat as success.
int32_t DemoServerDispatcher::ErrorFor(const std::string& requestType) const {
  auto it = options_.Errors.find(requestType);
  return it == options_.Errors.end() ? 0 : it->second;
}

namespace {

// Sends all units in one message. A count of 3 gives ids 1, 2 and 3 at (0, 0), (100, -100) and
// (200, -200); a count of 0 sends a message with no units.
void PushUnits(Session* session, int32_t count) {
  Actor_CreateUnits units;
  units.set_rpcid(0);
  units.set_actorid(0);
  for (int32_t i = 0; i < count; ++i) {
    UnitInfo* unit = units.add_units();
    unit->set_unitid(i + 1);
    unit->set_x(i * 100);
    unit->set_z(-i * 100);
  }
  session->Send(units);
}

// Frame bundles 1..count, each carrying one Frame_ClickMap at (frame, -frame).
void PushFrames(Session* session, int32_t count) {
  for (int32_t frame = 1; frame <= count; ++frame) {
    Frame_ClickMap click;
    click.set_rpcid(0);
    click.set_actorid(0);
    click.set_id(frame);
    click.set_x(frame);
    click.set_z(-frame);
    FrameMessage bundle;
    bundle.set_rpcid(0);
    bundle.set_actorid(0);
    bundle.set_frame(frame);
    OneFrameMessage* one = bundle.add_messages();
    one->set_rpcid(0);
    one->set_actorid(0);
    // The click travels as plain bytes inside the bundle, so the opcode beside it is what tells
    // the receiver which type to decode.
    one->set_op(OuterOpcode::Frame_ClickMap);
    one->set_amessage(click.SerializeAsString());
    session->Send(bundle);
  }
}

// The one-way error reply to an Actor_Test command that was refused.
void RefuseCommand(Session* session, const std::string& text) {
  Actor_Test reply;
  reply.set_rpcid(0);
  reply.set_actorid(0);
  reply.set_info("error: " + text);
  session->Send(reply);
  Log::BadInput(session->RemoteAddress().ToString(), "orv-server: " + text);
}

// The command text as shown in replies and logs: at most 64 bytes of it.
std::string Shown(const std::string& info) {
  // A text of 100 bytes comes out as 67: the first 64 and three dots. This keeps a client from
  // filling the log with one long command.
  return info.size() <= 64 ? info : info.substr(0, 64) + "...";
}

template <class Response>
void Answer(Session* session, const IMessage& request, int32_t error) {
  // Serves response types that have only the common rpcid, error and message fields to fill. The
  // rpcid of the request is sent back so that the caller can match the reply to its call.
  Response response;
  response.set_rpcid(MessageInterfaces::GetRpcId(request));
  response.set_error(error);
  response.set_message(error == 0 ? "" : "demo server error " + std::to_string(error));
  session->Reply(response);
}

}  // namespace

const std::vector<std::string>& AnsweredRequestTypes() {
  // Dispatch uses this list only to choose what to log, while its branches decide what is
  // answered. A new request type has to be added in both places.
  static const std::vector<std::string> types = {"C2R_Ping", "C2G_EnterMap", "Actor_TestRequest",
                                                 "Actor_TransferRequest", "C2M_Reload"};
  return types;
}

void DemoServerDispatcher::Dispatch(Session* session, const Packet& packet) {
  // Comes before decoding, so a packet counts as activity whatever it contains. The cast gives
  // null when the session belongs to another kind of network, and nothing is recorded then.
  if (auto* server = dynamic_cast<DemoServerComponent*>(session->Network())) server->Touch(session->Id);
  uint16_t opcode = packet.Opcode();
  // These messages are handed on as raw packets and never reach Decode. Without a handler the body
  // is echoed with the same flag and opcode; it starts at Packet::Index, behind the header.
  if (OpcodeHelper::IsClientHotfixMessage(opcode)) {
    if (options_.HotfixHandler) {
      options_.HotfixHandler(session, packet);
    } else {
      session->Send(packet.Flag(), opcode,
                    std::span<const uint8_t>(packet.Data() + Packet::Index, packet.Length - Packet::Index));
    }
    return;
  }
  MessagePtr message =
      session->Network()->Decode(opcode, *packet.Bytes, Packet::Index, packet.Length - Packet::Index);
  // The message name without its package, taken from the protobuf descriptor. All branches below
  // choose by it.
  const std::string& type = message->GetDescriptor()->name();
  if (options_.LogTraffic) {
    const auto& answered = AnsweredRequestTypes();
    if (std::find(answered.begin(), answered.end(), type) != answered.end()) {
      const int32_t error = ErrorFor(type);
      Log::Info("orv-server: " + session->RemoteAddress().ToString() + ": answering " + type +
                (error == 0 ? std::string() : " with error " + std::to_string(error)));
    } else if (type == "Actor_Test") {
      Log::Info("orv-server: " + session->RemoteAddress().ToString() + ": Actor_Test " +
                Shown(static_cast<const Actor_Test&>(*message).info()));
    }
  }
  if (type == "C2R_Ping") {
    Answer<R2C_Ping>(session, *message, ErrorFor(type));
  } else if (type == "C2M_Reload") {
    Answer<M2C_Reload>(session, *message, ErrorFor(type));
  } else if (type == "Actor_TransferRequest") {
    Answer<Actor_TransferResponse>(session, *message, ErrorFor(type));
  } else if (type == "Actor_TestRequest") {
    // Built by hand because the reply also returns the text of the request, a field that Answer
    // does not fill.
    Actor_TestResponse response;
    int32_t error = ErrorFor(type);
    response.set_rpcid(MessageInterfaces::GetRpcId(*message));
    response.set_error(error);
    response.set_message(error == 0 ? "" : "demo server error " + std::to_string(error));
    response.set_response(static_cast<const Actor_TestRequest&>(*message).request());
    session->Reply(response);
  } else if (type == "C2G_EnterMap") {
    G2C_EnterMap response;
    int32_t error = ErrorFor(type);
    response.set_rpcid(MessageInterfaces::GetRpcId(*message));
    response.set_error(error);
    response.set_message(error == 0 ? "" : "demo server error " + std::to_string(error));
    response.set_unitid(1);
    response.set_count(options_.Units);
    session->Reply(response);
    // The units follow the reply, so the client already has its unit id and the count when they
    // arrive. An error reply is not followed by units.
    if (error == 0) PushUnits(session, options_.Units);
  } else if (type == "Actor_Test") {
    // One-way commands: "CreateUnits <n>" pushes n units, "Frames <n>" pushes n frame bundles,
    // n from 0 to MaxCount; anything else gets an Actor_Test reply starting with "error: ".
    const std::string& info = static_cast<const Actor_Test&>(*message).info();
    std::istringstream command(info);
    std::string verb;
    // The count starts at -1 and is 64 bits wide, so a number such as 5000000000 reaches the range
    // test unchanged instead of wrapping.
    int64_t count = -1;
    std::string rest;
    command >> verb;
    // The command must be a verb, one number and nothing more. "Frames 3" passes; "Frames",
    // "Frames 3 x" and "Frames 3x" do not, the last because "x" is left over after the 3. A number
    // too large for 64 bits fails to parse.
    const bool counted = static_cast<bool>(command >> count) && !(command >> rest);
    if (verb != "CreateUnits" && verb != "Frames") {
      RefuseCommand(session, "unknown Actor_Test command: " + Shown(info));
    } else if (!counted || count < 0 || count > options_.MaxCount) {
      RefuseCommand(session, Shown(info) + " refused: N must be a number from 0 to " + std::to_string(options_.MaxCount));
    } else if (verb == "CreateUnits") {
      PushUnits(session, static_cast<int32_t>(count));
    } else {
      PushFrames(session, static_cast<int32_t>(count));
    }
  } else {
    Log::BadInput(session->RemoteAddress().ToString(), "orv-server: no answer for " + type);
  }
}

Task<Session*> DemoServerComponent::Accept() {
  Ref<DemoServerComponent> self(this);
  Session* session = co_await NetworkComponent::Accept();
  // The new session is not in the map yet, so with a limit of 2 the third connection is refused. A
  // limit of 0 or less refuses all of them. The caller gets a null session and has to expect it.
  if (lastActivity_.size() >= static_cast<std::size_t>(std::max(Options.MaxConnections, 0))) {
    Log::BadInput("orv-server", "refused " + session->RemoteAddress().ToString() + ": " +
                                    std::to_string(lastActivity_.size()) + " connections open, the limit");
    // Calls the base version directly, as there is no activity record to erase yet. The address is
    // logged first, while the session still exists.
    NetworkComponent::Remove(session->Id);
    co_return nullptr;
  }
  lastActivity_[session->Id] = TimeHelper::ClientNow();
  if (Options.LogTraffic) Log::Info("orv-server: connection from " + session->RemoteAddress().ToString());
  co_return session;
}

void DemoServerComponent::Remove(int64_t id) {
  // The record goes together with the session, because the size of this map is what Accept counts
  // as open connections.
  lastActivity_.erase(id);
  NetworkComponent::Remove(id);
}

void DemoServerComponent::Touch(int64_t sessionId) {
  // Uses find instead of the index operator, which would create a record for a session already
  // removed and use up a place under the limit.
  auto it = lastActivity_.find(sessionId);
  if (it != lastActivity_.end()) it->second = TimeHelper::ClientNow();
}

void DemoServerComponent::CloseIdle() {
  // A limit of 0 or less turns the idle check off.
  if (Options.IdleLimitMs <= 0 || lastActivity_.empty()) return;
  const int64_t now = TimeHelper::ClientNow();
  if (now < nextIdleCheck_) return;
  // Limits the scan to about once a second, or more often for short limits: 30000 ms gives a wait
  // of 1000 ms, 400 ms gives 101 ms. A session can therefore outlive its limit by about that wait.
  nextIdleCheck_ = now + std::min<int64_t>(1000, Options.IdleLimitMs / 4 + 1);
  // The ids are collected first because Remove erases from the map that the loop is walking.
  std::vector<int64_t> idle;
  for (const auto& [id, last] : lastActivity_) {
    if (now - last >= Options.IdleLimitMs) idle.push_back(id);
  }
  for (int64_t id : idle) {
    Session* session = Get(id);
    if (session != nullptr && !session->IsDisposed()) {
      Log::Warning("orv-server: closing " + session->RemoteAddress().ToString() + ": no packet for " +
                   std::to_string(Options.IdleLimitMs) + " ms");
    }
    // Runs even when the session is already gone, so that its record does not stay behind.
    Remove(id);
  }
}

void DemoServerComponent::Dispose() {
  if (IsDisposed()) return;
  // The component's own state is cleared before the base class shuts down the network; a second
  // call returns at the test above.
  lastActivity_.clear();
  nextIdleCheck_ = 0;
  ListenFailure = nullptr;
  NetworkComponent::Dispose();
}

void DemoServerComponentAwakeSystem::Awake(DemoServerComponent* self, IPEndPoint endpoint,
                                          std::shared_ptr<DemoServerOptions> options) {
  // Must be copied before the dispatcher is made, which moves the contents of the options away.
  // Later lines read self->Options for that reason.
  self->Options = *options;
  self->ListenFailure = nullptr;
  self->MessagePacker = std::make_shared<ProtobufPacker>();
  self->MessageDispatcher = std::make_shared<DemoServerDispatcher>(std::move(*options));
  try {
    // Packer and dispatcher are in place before the listener opens, so the first packet finds
    // both.
    self->Awake(NetworkProtocol::TCP, endpoint);
  } catch (...) {
    // Reported by StartDemoServer as one line; a trace would say nothing about a taken port.
    self->ListenFailure = std::current_exception();
    return;
  }
  // The service is there only once the listener has opened, which is why the failure path returns
  // before this line.
  self->Service()->SendBufferLimit = self->Options.SendBufferLimit;
}

void DemoKcpServerComponentAwakeSystem::Awake(DemoKcpServerComponent* self, IPEndPoint endpoint,
                                             std::shared_ptr<DemoServerOptions> options) {
  // Follows the same order as the TCP version above: copy the options, set packer and dispatcher,
  // then listen. A change to one of them usually belongs in the other.
  self->Options = *options;
  self->ListenFailure = nullptr;
  self->MessagePacker = std::make_shared<ProtobufPacker>();
  self->MessageDispatcher = std::make_shared<DemoServerDispatcher>(std::move(*options));
  try {
    self->Awake(NetworkProtocol::KCP, endpoint);
  } catch (...) {
    self->ListenFailure = std::current_exception();
    return;
  }
  self->Service()->SendBufferLimit = self->Options.SendBufferLimit;
}

namespace {

// "address already in use" from the socket failure inside a listening failure.
std::string ListenReason(const std::exception_ptr& failure) {
  // Follows the chain of inner exceptions until a socket failure turns up, and returns its text.
  // Without one, the message of the innermost exception is used; an empty pointer gives "unknown
  // failure".
  std::exception_ptr current = failure;
  std::string reason = "unknown failure";
  while (current) {
    try {
      std::rethrow_exception(current);
    } catch (const SocketException& e) {
      // "AddressAlreadyInUse: Address already in use": the system's text, in the line's case.
      reason = e.Message();
      const auto colon = reason.find(": ");
      if (colon != std::string::npos) reason = reason.substr(colon + 2);
      if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
      return reason;
    } catch (const Exception& e) {
      reason = e.Message();
      // Keeps this message as the fallback and goes one level deeper; the loop ends when there is
      // no inner exception.
      current = e.InnerException();
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  return reason;
}

}  // namespace

Assembly CreateDemoServerAssembly() {
  // Extends the model assembly, so the usual systems stay available beside the awake and update
  // systems of the two server components.
  Assembly assembly = CreateModelAssembly();
  assembly.Register<DemoServerComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<DemoServerComponentUpdateSystem>(ObjectSystemAttribute());
  assembly.Register<DemoKcpServerComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<DemoKcpServerComponentUpdateSystem>(ObjectSystemAttribute());
  return assembly;
}

DemoServerComponent* StartDemoServer(const IPEndPoint& endpoint, DemoServerOptions options) {
  // Has to come before AddComponent, since opening the listener is the work of an awake system
  // registered here.
  Game::EventSystem()->Add(DLLType::Model, CreateDemoServerAssembly());
  Scene* scene = Game::Scene();
  if (scene->GetComponent<OpcodeTypeComponent>() == nullptr) scene->AddComponent<OpcodeTypeComponent>();
  auto* server = scene->AddComponent<DemoServerComponent, IPEndPoint, std::shared_ptr<DemoServerOptions>>(
      endpoint, std::make_shared<DemoServerOptions>(std::move(options)));
  // The awake system has already run at this point. A missing service without a stored failure
  // counts as a failure too.
  if (server->ListenFailure || server->Service() == nullptr) {
    // The reason must be read before the component is removed, because Dispose clears
    // ListenFailure.
    const std::string reason = ListenReason(server->ListenFailure);
    scene->RemoveComponent<DemoServerComponent>();
    throw Exception("cannot listen on " + endpoint.ToString() + ": " + reason);
  }
  return server;
}

DemoKcpServerComponent* StartDemoKcpServer(const IPEndPoint& endpoint, DemoServerOptions options) {
  // Neither registers systems nor adds the opcode component, so both must be in the scene already,
  // for instance through an earlier StartDemoServer.
  Scene* scene = Game::Scene();
  auto* server = scene->AddComponent<DemoKcpServerComponent, IPEndPoint, std::shared_ptr<DemoServerOptions>>(
      endpoint, std::make_shared<DemoServerOptions>(std::move(options)));
  if (server->ListenFailure || server->Service() == nullptr) {
    // Taken before the removal for the same reason as in StartDemoServer.
    const std::string reason = ListenReason(server->ListenFailure);
    scene->RemoveComponent<DemoKcpServerComponent>();
    throw Exception("cannot listen for KCP on " + endpoint.ToString() + ": " + reason);
  }
  return server;
}

}  // namespace OrvDemo
