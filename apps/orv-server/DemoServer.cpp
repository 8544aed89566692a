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
#include "orv/Model.h"

#include <sstream>
#include <string>

namespace OrvDemo {

using namespace OrvModel;

int32_t DemoServerDispatcher::ErrorFor(const std::string& requestType) const {
  auto it = options_.Errors.find(requestType);
  return it == options_.Errors.end() ? 0 : it->second;
}

namespace {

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
    one->set_op(OuterOpcode::Frame_ClickMap);
    one->set_amessage(click.SerializeAsString());
    session->Send(bundle);
  }
}

template <class Response>
void Answer(Session* session, const IMessage& request, int32_t error) {
  Response response;
  response.set_rpcid(MessageInterfaces::GetRpcId(request));
  response.set_error(error);
  response.set_message(error == 0 ? "" : "demo server error " + std::to_string(error));
  session->Reply(response);
}

}  // namespace

void DemoServerDispatcher::Dispatch(Session* session, const Packet& packet) {
  uint16_t opcode = packet.Opcode();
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
  const std::string& type = message->GetDescriptor()->name();
  if (type == "C2R_Ping") {
    Answer<R2C_Ping>(session, *message, ErrorFor(type));
  } else if (type == "C2M_Reload") {
    Answer<M2C_Reload>(session, *message, ErrorFor(type));
  } else if (type == "Actor_TransferRequest") {
    Answer<Actor_TransferResponse>(session, *message, ErrorFor(type));
  } else if (type == "Actor_TestRequest") {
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
    if (error == 0) PushUnits(session, options_.Units);
  } else if (type == "Actor_Test") {
    // One-way commands: "CreateUnits <n>" pushes n units, "Frames <n>" pushes n frame bundles.
    std::istringstream command(static_cast<const Actor_Test&>(*message).info());
    std::string verb;
    int32_t count = 0;
    command >> verb >> count;
    if (verb == "CreateUnits") {
      PushUnits(session, count);
    } else if (verb == "Frames") {
      PushFrames(session, count);
    } else {
      Log::Warning("orv-server: unknown Actor_Test command: " + static_cast<const Actor_Test&>(*message).info());
    }
  } else {
    Log::Warning("orv-server: no answer for " + type);
  }
}

void DemoServerComponentAwakeSystem::Awake(DemoServerComponent* self, IPEndPoint endpoint,
                                          std::shared_ptr<DemoServerOptions> options) {
  self->MessagePacker = std::make_shared<ProtobufPacker>();
  self->MessageDispatcher = std::make_shared<DemoServerDispatcher>(std::move(*options));
  self->Awake(NetworkProtocol::TCP, endpoint);
}

void DemoKcpServerComponentAwakeSystem::Awake(DemoKcpServerComponent* self, IPEndPoint endpoint,
                                             std::shared_ptr<DemoServerOptions> options) {
  self->MessagePacker = std::make_shared<ProtobufPacker>();
  self->MessageDispatcher = std::make_shared<DemoServerDispatcher>(std::move(*options));
  self->Awake(NetworkProtocol::KCP, endpoint);
}

Assembly CreateDemoServerAssembly() {
  Assembly assembly = CreateModelAssembly();
  assembly.Register<DemoServerComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<DemoServerComponentUpdateSystem>(ObjectSystemAttribute());
  assembly.Register<DemoKcpServerComponentAwakeSystem>(ObjectSystemAttribute())
      .Register<DemoKcpServerComponentUpdateSystem>(ObjectSystemAttribute());
  return assembly;
}

DemoServerComponent* StartDemoServer(const IPEndPoint& endpoint, DemoServerOptions options) {
  Game::EventSystem()->Add(DLLType::Model, CreateDemoServerAssembly());
  Scene* scene = Game::Scene();
  if (scene->GetComponent<OpcodeTypeComponent>() == nullptr) scene->AddComponent<OpcodeTypeComponent>();
  return scene->AddComponent<DemoServerComponent, IPEndPoint, std::shared_ptr<DemoServerOptions>>(
      endpoint, std::make_shared<DemoServerOptions>(std::move(options)));
}

DemoKcpServerComponent* StartDemoKcpServer(const IPEndPoint& endpoint, DemoServerOptions options) {
  return Game::Scene()->AddComponent<DemoKcpServerComponent, IPEndPoint, std::shared_ptr<DemoServerOptions>>(
      endpoint, std::make_shared<DemoServerOptions>(std::move(options)));
}

}  // namespace OrvDemo
