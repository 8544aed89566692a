#pragma once

#include "support/CapturingLogSink.h"
#include "support/FrameworkFixture.h"
#include "core/ComponentFactory.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/ObjectSystemAttribute.h"
#include "core/OneThreadSynchronizationContext.h"
#include "core/Scene.h"
#include "net/message/IMessageDispatcher.h"
#include "net/transport/NetworkThread.h"
#include "net/session/NetworkComponent.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/ProtobufPacker.h"
#include "net/session/Session.h"
#include "net/transport/KService.h"
#include "net/transport/TService.h"
#include "orv/Model.h"

#include <boost/asio.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace OrvTest {

// What a recording dispatcher saw: one entry per dispatched packet (decoded when the opcode is
// known and at most 10000).
struct Received {
  OrvModel::Session* session = nullptr;
  uint8_t flag = 0;
  uint16_t opcode = 0;
  std::vector<uint8_t> body;
  OrvModel::MessagePtr message;
};

// Records every packet and lets the test answer it.
class RecordingDispatcher : public OrvModel::IMessageDispatcher {
 public:
  void Dispatch(OrvModel::Session* session, const OrvModel::Packet& packet) override {
    Received entry;
    entry.session = session;
    entry.flag = packet.Flag();
    entry.opcode = packet.Opcode();
    entry.body.assign(packet.Data() + OrvModel::Packet::Index, packet.Data() + packet.Length);
    auto* opcodes = OrvModel::Game::Scene()->GetComponent<OrvModel::OpcodeTypeComponent>();
    if (entry.opcode <= 10000 && opcodes != nullptr && opcodes->GetType(entry.opcode) != nullptr) {
      entry.message = session->Network()->MessagePacker->DeserializeFrom(opcodes->GetType(entry.opcode), entry.body);
    }
    received.push_back(entry);
    if (onPacket) onPacket(received.back());
  }

  std::vector<Received> received;
  std::function<void(Received&)> onPacket;
};

// A listening network component for tests: TCP, Protocol Buffers, a recording dispatcher.
class TestServerComponent : public OrvModel::NetworkComponent {
 public:
  std::shared_ptr<RecordingDispatcher> Recorder() const {
    return std::static_pointer_cast<RecordingDispatcher>(MessageDispatcher);
  }
  uint16_t Port() const {
    if (auto* kcp = dynamic_cast<OrvModel::KService*>(Service())) return kcp->LocalEndPoint().Port;
    return static_cast<OrvModel::TService*>(Service())->LocalEndPoint().Port;
  }
};

class TestServerComponentAwakeSystem : public OrvModel::AwakeSystem<TestServerComponent, OrvModel::IPEndPoint> {
 public:
  void Awake(TestServerComponent* self, OrvModel::IPEndPoint endpoint) override {
    self->MessagePacker = std::make_shared<OrvModel::ProtobufPacker>();
    self->MessageDispatcher = std::make_shared<RecordingDispatcher>();
    self->Awake(OrvModel::NetworkProtocol::TCP, endpoint);
  }
};

// The same on a chosen transport.
class TestServerComponentProtocolAwakeSystem
    : public OrvModel::AwakeSystem<TestServerComponent, OrvModel::IPEndPoint, OrvModel::NetworkProtocol> {
 public:
  void Awake(TestServerComponent* self, OrvModel::IPEndPoint endpoint, OrvModel::NetworkProtocol protocol) override {
    self->MessagePacker = std::make_shared<OrvModel::ProtobufPacker>();
    self->MessageDispatcher = std::make_shared<RecordingDispatcher>();
    self->Awake(protocol, endpoint);
  }
};

class TestServerComponentUpdateSystem : public OrvModel::UpdateSystem<TestServerComponent> {
 public:
  void Update(TestServerComponent* self) override { self->Update(); }
};

// A connecting network component for tests, with a recording dispatcher.
class TestClientComponent : public OrvModel::NetworkComponent {
 public:
  std::shared_ptr<RecordingDispatcher> Recorder() const {
    return std::static_pointer_cast<RecordingDispatcher>(MessageDispatcher);
  }
};

class TestClientComponentAwakeSystem : public OrvModel::AwakeSystem<TestClientComponent> {
 public:
  void Awake(TestClientComponent* self) override {
    self->Awake(OrvModel::NetworkProtocol::TCP);
    self->MessagePacker = std::make_shared<OrvModel::ProtobufPacker>();
    self->MessageDispatcher = std::make_shared<RecordingDispatcher>();
  }
};

class TestClientComponentUpdateSystem : public OrvModel::UpdateSystem<TestClientComponent> {
 public:
  void Update(TestClientComponent* self) override { self->Update(); }
};

class TestClientComponentProtocolAwakeSystem
    : public OrvModel::AwakeSystem<TestClientComponent, OrvModel::NetworkProtocol> {
 public:
  void Awake(TestClientComponent* self, OrvModel::NetworkProtocol protocol) override {
    self->Awake(protocol);
    self->MessagePacker = std::make_shared<OrvModel::ProtobufPacker>();
    self->MessageDispatcher = std::make_shared<RecordingDispatcher>();
  }
};

inline OrvModel::IPEndPoint Loopback(uint16_t port = 0) {
  return OrvModel::IPEndPoint(boost::asio::ip::make_address("127.0.0.1"), port);
}

// The runtime model plus the test components, a main-thread context, frames driven by hand.
class NetFixture : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    context.Install();
    OrvModel::Assembly module = OrvModel::CreateModelAssembly();
    module.Register<TestServerComponentAwakeSystem>(OrvModel::ObjectSystemAttribute())
        .Register<TestClientComponentAwakeSystem>(OrvModel::ObjectSystemAttribute())
        .Register<TestServerComponentProtocolAwakeSystem>(OrvModel::ObjectSystemAttribute())
        .Register<TestClientComponentProtocolAwakeSystem>(OrvModel::ObjectSystemAttribute())
        .Register<TestServerComponentUpdateSystem>(OrvModel::ObjectSystemAttribute())
        .Register<TestClientComponentUpdateSystem>(OrvModel::ObjectSystemAttribute());
    RegisterModule(std::move(module));
    OrvModel::Game::Scene()->AddComponent<OrvModel::OpcodeTypeComponent>();
  }
  void TearDown() override {
    OrvModel::Game::Close();
    context.Update();
    // Whatever is still in flight completes (aborted) and is drained before the context goes away.
    OrvModel::NetworkThread::Stop();
    context.Update();
    FrameworkFixture::TearDown();
    context.Update();
  }

  TestServerComponent* AddServer() {
    return OrvModel::Game::Scene()->AddComponent<TestServerComponent, OrvModel::IPEndPoint>(Loopback());
  }
  TestClientComponent* AddClient() { return OrvModel::Game::Scene()->AddComponent<TestClientComponent>(); }
  // The same on a chosen transport.
  TestServerComponent* AddServer(OrvModel::NetworkProtocol protocol) {
    return OrvModel::Game::Scene()->AddComponent<TestServerComponent, OrvModel::IPEndPoint, OrvModel::NetworkProtocol>(
        Loopback(), protocol);
  }
  TestClientComponent* AddClient(OrvModel::NetworkProtocol protocol) {
    return OrvModel::Game::Scene()->AddComponent<TestClientComponent, OrvModel::NetworkProtocol>(protocol);
  }

  // One frame: the context drain, then the update passes.
  void Frame() {
    context.Update();
    OrvModel::Game::EventSystem()->Update();
    OrvModel::Game::EventSystem()->LateUpdate();
  }
  // Runs frames until the condition holds or five seconds have passed.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  void RunFor(std::chrono::milliseconds span) {
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < deadline) {
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  OrvModel::OneThreadSynchronizationContext context;
};

// A plain blocking TCP peer driven from the test thread (the runtime runs between its calls).
class RawPeer {
 public:
  void Connect(uint16_t port) { socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port}); }
  void Write(const std::vector<uint8_t>& bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }
  // Frames one packet: length prefix, flag, opcode, body.
  static std::vector<uint8_t> Frame(uint8_t flag, uint16_t opcode, const std::string& body) {
    auto length = static_cast<uint16_t>(3 + body.size());
    std::vector<uint8_t> bytes(5 + body.size());
    bytes[0] = static_cast<uint8_t>(length & 0xFF);
    bytes[1] = static_cast<uint8_t>(length >> 8);
    bytes[2] = flag;
    bytes[3] = static_cast<uint8_t>(opcode & 0xFF);
    bytes[4] = static_cast<uint8_t>(opcode >> 8);
    std::copy(body.begin(), body.end(), bytes.begin() + 5);
    return bytes;
  }
  void Close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }
  boost::asio::ip::tcp::socket& Socket() { return socket_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_{io_};
};

// A bare listener on the test thread that accepts one connection and drops it: the client's
// session then fails as when its server goes away, and no server-side session is involved.
class DroppingPeer {
 public:
  DroppingPeer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) { acceptor_.non_blocking(true); }
  uint16_t Port() const { return acceptor_.local_endpoint().port(); }
  // Accepts the next connection (waiting at most five seconds) and closes it at once.
  bool AcceptAndClose() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    boost::asio::ip::tcp::socket socket(io_);
    while (std::chrono::steady_clock::now() < deadline) {
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      if (!error) {
        socket.close(error);
        return true;
      }
      if (error != boost::asio::error::would_block && error != boost::asio::error::try_again) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace OrvTest
