#pragma once

#include "core/SystemKinds.h"
#include "net/message/IMessageDispatcher.h"
#include "net/transport/IPEndPoint.h"
#include "net/session/NetworkComponent.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace OrvDemo {

// How the demo game server answers.
struct DemoServerOptions {
  // Error put into the response of a request type, by type name ("C2R_Ping" -> 1001); 0 if absent.
  std::map<std::string, int32_t> Errors;
  // Units pushed in Actor_CreateUnits after a C2G_EnterMap.
  int32_t Units = 3;
  // Receives packets whose opcode is above 10000; null echoes them back unchanged.
  std::function<void(OrvModel::Session* session, const OrvModel::Packet& packet)> HotfixHandler;
};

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
// and DemoServerDispatcher. Needs an OpcodeTypeComponent on its parent entity.
class DemoServerComponent : public OrvModel::NetworkComponent {};

class DemoServerComponentAwakeSystem
    : public OrvModel::AwakeSystem<DemoServerComponent, OrvModel::IPEndPoint, std::shared_ptr<DemoServerOptions>> {
 public:
  void Awake(DemoServerComponent* self, OrvModel::IPEndPoint endpoint, std::shared_ptr<DemoServerOptions> options) override;
};

class DemoServerComponentUpdateSystem : public OrvModel::UpdateSystem<DemoServerComponent> {
 public:
  void Update(DemoServerComponent* self) override { self->Update(); }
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
  void Update(DemoKcpServerComponent* self) override { self->Update(); }
};

// The server's module: the runtime model plus the demo server's systems.
OrvModel::Assembly CreateDemoServerAssembly();

// Registers the module and adds the opcode table and a DemoServerComponent listening on
// `endpoint` to the root scene; returns the component (its service knows the bound port).
DemoServerComponent* StartDemoServer(const OrvModel::IPEndPoint& endpoint, DemoServerOptions options);

// After StartDemoServer: adds a DemoKcpServerComponent answering the same requests over KCP on
// `endpoint`; returns it (its KService knows the bound port).
DemoKcpServerComponent* StartDemoKcpServer(const OrvModel::IPEndPoint& endpoint, DemoServerOptions options);

}  // namespace OrvDemo
