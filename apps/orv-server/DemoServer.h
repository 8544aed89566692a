#pragma once

#include "core/SystemKinds.h"
#include "net/message/IMessageDispatcher.h"
#include "net/transport/IPEndPoint.h"
#include "net/session/NetworkComponent.h"
#include "net/transport/AChannel.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OrvDemo {

// How the demo game server answers, and the limits it holds every client to.
struct DemoServerOptions {
  // Error put into the response of a request type, by type name ("C2R_Ping" -> 1001); 0 if absent.
  std::map<std::string, int32_t> Errors;
  // Units pushed in Actor_CreateUnits after a C2G_EnterMap.
  int32_t Units = 3;
  // Receives packets whose opcode is above 10000; null echoes them back unchanged.
  std::function<void(OrvModel::Session* session, const OrvModel::Packet& packet)> HotfixHandler;
  // A connection that sends no packet for this long is closed; 0 keeps idle connections.
  int64_t IdleLimitMs = 60'000;
  // Connections accepted while this many are open are closed at once.
  int32_t MaxConnections = 1000;
  // Largest N of "CreateUnits N" and "Frames N"; a larger one is refused with an error reply.
  int32_t MaxCount = 10'000;
  // Bytes a connection may hold unsent before it is closed (a client that does not read).
  int64_t SendBufferLimit = OrvModel::AChannel::DefaultSendBufferLimit;
  // Logs each connection accepted and each request answered, at information level (one line each).
  bool LogTraffic = false;
};

// The request types the demo server answers (the names --error accepts), in a fixed order.
const std::vector<std::string>& AnsweredRequestTypes();

// Answers the runtime's requests, pushes units and frame bundles on request, and passes the
// gameplay module's packets to DemoServerOptions::HotfixHandler.
class DemoServerDispatcher : public OrvModel::IMessageDispatcher {
 public:
  explicit DemoServerDispatcher(DemoServerOptions options) : options_(std::move(options)) {}
  void Dispatch(OrvModel::Session* session, const OrvModel::Packet& packet) override;

 private:
  int32_t ErrorFor(const std::string& requestType) const;
  DemoServerOptions options_;
};

// The demo game server: a listening network component on TCP with the Protocol Buffers packer
// and DemoServerDispatcher. Needs an OpcodeTypeComponent on its parent entity. Refuses
// connections past MaxConnections and closes those idle for IdleLimitMs, each with a log line.
class DemoServerComponent : public OrvModel::NetworkComponent {
 public:
  // The limits in force (set by the awake system).
  DemoServerOptions Options;
  // Why listening failed (null when it did not): the awake system keeps it for StartDemoServer.
  std::exception_ptr ListenFailure;

  // The next accepted session; null when it was refused because MaxConnections are open.
  OrvModel::Task<OrvModel::Session*> Accept() override;
  // Removes and disposes the session and forgets its activity.
  void Remove(int64_t id) override;
  // A packet arrived on that session.
  void Touch(int64_t sessionId);
  // Closes the sessions idle for IdleLimitMs (looks at most once per second). Per frame.
  void CloseIdle();
  // Number of connections open.
  std::size_t ConnectionCount() const { return lastActivity_.size(); }

  void Dispose() override;

 private:
  boost::unordered_flat_map<int64_t, int64_t> lastActivity_;  // session id -> last packet (ms)
  int64_t nextIdleCheck_ = 0;
};

class DemoServerComponentAwakeSystem
    : public OrvModel::AwakeSystem<DemoServerComponent, OrvModel::IPEndPoint, std::shared_ptr<DemoServerOptions>> {
 public:
  void Awake(DemoServerComponent* self, OrvModel::IPEndPoint endpoint, std::shared_ptr<DemoServerOptions> options) override;
};

class DemoServerComponentUpdateSystem : public OrvModel::UpdateSystem<DemoServerComponent> {
 public:
  void Update(DemoServerComponent* self) override {
    self->Update();
    self->CloseIdle();
  }
};

// The same demo server listening on KCP (a component type of its own, so that it can sit beside
// the TCP one on the root scene).
class DemoKcpServerComponent : public DemoServerComponent {};

class DemoKcpServerComponentAwakeSystem
    : public OrvModel::AwakeSystem<DemoKcpServerComponent, OrvModel::IPEndPoint, std::shared_ptr<DemoServerOptions>> {
 public:
  void Awake(DemoKcpServerComponent* self, OrvModel::IPEndPoint endpoint, std::shared_ptr<DemoServerOptions> options) override;
};

class DemoKcpServerComponentUpdateSystem : public OrvModel::UpdateSystem<DemoKcpServerComponent> {
 public:
  void Update(DemoKcpServerComponent* self) override {
    self->Update();
    self->CloseIdle();
  }
};

// The server's module: the runtime model plus the demo server's systems.
OrvModel::Assembly CreateDemoServerAssembly();

// Registers the module and adds the opcode table and a DemoServerComponent listening on
// `endpoint` to the root scene; returns the component (its service knows the bound port).
// Fails with "cannot listen on ADDRESS:PORT: REASON" ("address already in use") when it cannot.
DemoServerComponent* StartDemoServer(const OrvModel::IPEndPoint& endpoint, DemoServerOptions options);

// After StartDemoServer: adds a DemoKcpServerComponent answering the same requests, with the same
// limits, over KCP on `endpoint`; returns it (its KService knows the bound port). Fails with
// "cannot listen for KCP on ADDRESS:PORT: REASON" when it cannot.
DemoKcpServerComponent* StartDemoKcpServer(const OrvModel::IPEndPoint& endpoint, DemoServerOptions options);

}  // namespace OrvDemo
