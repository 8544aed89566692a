// Fuzzes the running of received packets on a client session: the input is cut into packets
// (each behind a one-byte length) and run through Session::Run with the client dispatcher, the
// opcode table and the dispatcher components in place. Failures the session reports are
// exceptions (its receive loop logs them); a crash, a leak or a hang is a finding.

#include "core/ComponentFactory.h"
#include "core/Game.h"
#include "core/IdGenerater.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "net/transport/AChannel.h"
#include "net/client/ClientFrameComponent.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/client/NetOuterComponent.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/session/Session.h"
#include "net/session/SessionCallbackComponent.h"
#include "orv/Model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A channel that sends nowhere and never receives.
class NullChannel : public OrvModel::AChannel {
 public:
  NullChannel() : AChannel(nullptr, OrvModel::ChannelType::Connect) {}
  void Send(const uint8_t*, int, int) override {}
  void Send(std::span<const std::span<const uint8_t>>) override {}
  OrvModel::Task<OrvModel::Packet> Recv() override { co_return OrvModel::Packet(0); }
};

class QuietSink : public OrvModel::ILogSink {
 public:
  void Write(OrvModel::LogSeverity, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSink sink;
  static bool once = [] {
    OrvModel::Log::SetSink(&sink);
    OrvModel::RegisterModel();
    auto* scene = OrvModel::Game::Scene();
    scene->AddComponent<OrvModel::OpcodeTypeComponent>();
    scene->AddComponent<OrvModel::MessageDispatherComponent>();
    scene->AddComponent<OrvModel::ClientFrameComponent>();
    return true;
  }();
  (void)once;
  auto* network = OrvModel::Game::Scene()->GetComponent<OrvModel::NetOuterComponent>();
  if (network == nullptr) network = OrvModel::Game::Scene()->AddComponent<OrvModel::NetOuterComponent>();
  auto* channel = new NullChannel();
  auto* session = OrvModel::ComponentFactory::CreateWithId<OrvModel::Session, OrvModel::NetworkComponent*, OrvModel::AChannel*>(
      OrvModel::IdGenerater::GenerateId(), network, channel);
  session->SetParent(network);
  session->AddComponent<OrvModel::SessionCallbackComponent>()->MessageCallback = [](OrvModel::Session*,
                                                                                    const OrvModel::Packet&) {};
  std::size_t at = 0;
  while (at < size && !session->IsDisposed()) {
    const std::size_t announced = data[at];
    ++at;
    const std::size_t length = std::min(announced, size - at);
    OrvModel::Packet packet(std::vector<uint8_t>(data + at, data + at + length));
    at += length;
    try {
      session->Run(packet);
    } catch (const std::exception&) {
    }
  }
  session->Dispose();
  auto* frames = OrvModel::Game::Scene()->GetComponent<OrvModel::ClientFrameComponent>();
  for (int i = 0; i < 4 && !frames->Queue.empty(); ++i) {
    try {
      frames->Update();
    } catch (const std::exception&) {
    }
  }
  frames->Queue.clear();
  return 0;
}
