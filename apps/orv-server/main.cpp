// orv-server: the demo game server. Listens for runtime sessions over TCP and over KCP on the
// runtime's own network component, answers the runtime's requests, and serves a content folder over HTTP for
// the content updater.

#include "DemoServer.h"

#include "core/Init.h"
#include "core/Log.h"
#include "net/transport/NetworkThread.h"
#include "net/transport/AService.h"
#include "net/transport/KService.h"
#include "net/transport/TService.h"
#include "orv/Model.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/scene/SceneObject.h"

#include <CLI/CLI.hpp>
#include <httplib.h>

#include <boost/asio/ip/address.hpp>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  CLI::App app{
      "orv-server: demo game server for Orv clients, over TCP and KCP (UDP).\n"
      "Answers C2R_Ping, C2G_EnterMap (then pushes Actor_CreateUnits), Actor_TestRequest, "
      "Actor_TransferRequest and C2M_Reload; the one-way Actor_Test with Info \"CreateUnits <n>\" "
      "pushes n units and \"Frames <n>\" pushes n FrameMessage bundles; packets with opcodes above "
      "10000 are echoed back. With --content it also serves that folder over HTTP for the updater."};
  std::string host = "127.0.0.1";
  int port = 10002;
  int kcpPort = -1;
  std::string content;
  int httpPort = 10080;
  int frameRate = 1000;
  int64_t frames = -1;
  std::vector<std::string> errorEntries;
  int32_t units = 3;
  app.add_option("--host", host, "address to listen on (default loopback)");
  app.add_option("--port", port, "game port; 0 picks a free one (printed)")->check(CLI::Range(0, 65535));
  app.add_option("--kcp-port", kcpPort,
                 "KCP (UDP) game port answering the same requests; default: the number of --port; 0 picks a free one (printed)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--content", content, "content folder to serve over HTTP (off when not given)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--http-port", httpPort, "content HTTP port; 0 picks a free one (printed)")->check(CLI::Range(0, 65535));
  app.add_option("--error", errorEntries, "answer a request type with an error code, e.g. --error C2R_Ping=1001 (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--units", units, "units pushed after C2G_EnterMap")->check(CLI::NonNegativeNumber);
  app.add_option("--frame-rate", frameRate, "server frames per second; 0 runs unthrottled")->check(CLI::NonNegativeNumber);
  app.add_option("--frames", frames, "number of frames to run (default: until SIGINT/SIGTERM)");
  CLI11_PARSE(app, argc, argv);

  std::map<std::string, int32_t> errors;
  for (const std::string& entry : errorEntries) {
    auto equals = entry.find('=');
    try {
      if (equals == std::string::npos || equals == 0) throw std::invalid_argument(entry);
      std::size_t used = 0;
      errors[entry.substr(0, equals)] = std::stoi(entry.substr(equals + 1), &used);
      if (used != entry.size() - equals - 1) throw std::invalid_argument(entry);
    } catch (const std::exception&) {
      std::cerr << "orv-server: --error wants TYPE=CODE, got: " << entry << "\n";
      return 2;
    }
  }

  boost::system::error_code addressError;
  auto address = boost::asio::ip::make_address(host, addressError);
  if (addressError) {
    std::cerr << "orv-server: --host is not an IP address: " << host << "\n";
    return 2;
  }

  // The content server runs on its own thread (cpp-httplib's pool); it touches no framework state.
  std::unique_ptr<httplib::Server> http;
  std::thread httpThread;
  if (!content.empty()) {
    http = std::make_unique<httplib::Server>();
    if (!http->set_mount_point("/", content)) {
      std::cerr << "orv-server: cannot serve " << content << "\n";
      return 2;
    }
    int bound = httpPort == 0 ? http->bind_to_any_port(host) : (http->bind_to_port(host, httpPort) ? httpPort : -1);
    if (bound < 0) {
      std::cerr << "orv-server: cannot listen for HTTP on " << host << ":" << httpPort << "\n";
      return 2;
    }
    std::cout << "orv-server: content on http://" << host << ":" << bound << "/" << std::endl;
    httpThread = std::thread([&http] { http->listen_after_bind(); });
  }

  Engine::Application::InstallSignalHandlers();
  int exitCode = 0;
  auto* sceneObject = Engine::SceneObject::Create("Init");
  auto* init = sceneObject->AddComponent<OrvModel::Init>();
  init->StartUp = [&] {
    OrvModel::RegisterEngineComponents();
    OrvDemo::DemoServerOptions options;
    options.Errors = errors;
    options.Units = units;
    try {
      OrvDemo::DemoServerOptions kcpOptions = options;
      auto* server = OrvDemo::StartDemoServer(OrvModel::IPEndPoint(address, static_cast<uint16_t>(port)), std::move(options));
      auto* service = static_cast<OrvModel::TService*>(server->Service());
      std::cout << "orv-server: listening on " << service->LocalEndPoint().ToString() << std::endl;
      const int udpPort = kcpPort >= 0 ? kcpPort : port;
      auto* kcp = OrvDemo::StartDemoKcpServer(OrvModel::IPEndPoint(address, static_cast<uint16_t>(udpPort)), std::move(kcpOptions));
      std::cout << "orv-server: KCP on " << static_cast<OrvModel::KService*>(kcp->Service())->LocalEndPoint().ToString()
                << std::endl;
    } catch (const std::exception& e) {
      OrvModel::Log::Error(e);
      exitCode = 1;
      Engine::Application::Quit();
    }
  };
  Engine::Application::SetTargetFrameRate(frameRate);
  Engine::Application::Run(frames);
  // Quit closed the game; socket operations still in flight end (aborted) and are drained here.
  OrvModel::NetworkThread::Stop();
  init->contex.Update();
  if (http) {
    http->stop();
    httpThread.join();
  }
  OrvModel::Log::Info("orv-server: stopped");
  return exitCode;
}
