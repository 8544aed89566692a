// orv-server: the demo game server. Listens for runtime sessions over TCP and over KCP on the
// runtime's own network component, answers the runtime's requests, and serves a content folder over HTTP for
// the content updater.

#include "ContentServer.h"
#include "DemoServer.h"

#include "core/FrameLoop.h"
#include "core/Log.h"
#include "net/transport/NetworkThread.h"
#include "net/transport/AService.h"
#include "net/transport/KService.h"
#include "net/transport/TService.h"
#include "orv/Model.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/scene/SceneObject.h"

#include <CLI/CLI.hpp>
#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace {

// Runs the server; returns the exit status.
int Run(int argc, char** argv) {
  // Each add_option below binds a local variable by reference. The variable's initial value is the
  // default, and capture_default_str copies it into the help text at that moment, so a default
  // must be set before its option is added.
  CLI::App app{
      "orv-server: demo game server for Orv clients, over TCP and KCP (UDP).\n"
      "Answers C2R_Ping, C2G_EnterMap (then pushes Actor_CreateUnits), Actor_TestRequest, "
      "Actor_TransferRequest and C2M_Reload; the one-way Actor_Test with Info \"CreateUnits <n>\" "
      "pushes n units and \"Frames <n>\" pushes n FrameMessage bundles (n up to --max-count; more "
      "gets an Actor_Test reply starting with \"error: \"); packets with opcodes above 10000 are "
      "echoed back. With --content it also serves that folder over HTTP for the content updater, at\n"
      "the address the updater asks for: <BundleServerUrl>Android<BundleVersion>/StreamingAssets/<file>,\n"
      "so a client whose BundleServerUrl is http://HOST:HTTP-PORT/ finds it under --content-prefix."};
  std::string host = "127.0.0.1";
  int port = 10002;
  // -1 marks "not given". The range check applies only to values typed by the user, so -1 can't
  // come from the command line and still means "follow the TCP port" when the KCP server starts.
  int kcpPort = -1;
  std::string content;
  int httpPort = 10080;
  int frameRate = 1000;
  int64_t frames = -1;
  std::vector<std::string> errorEntries;
  OrvDemo::DemoServerOptions options;
  // The option is in seconds but the field is in milliseconds: the default 60,000 shows as 60 here
  // and is multiplied back after parsing.
  int64_t idleSeconds = options.IdleLimitMs / 1000;
  OrvDemo::ContentServerOptions httpOptions;
  httpOptions.Prefix = "/Android1.0/StreamingAssets/";
  app.add_option("--host", host, "address to listen on")->capture_default_str();
  app.add_option("--port", port, "game port; 0 picks a free one (printed)")->check(CLI::Range(0, 65535))->capture_default_str();
  app.add_option("--kcp-port", kcpPort,
                 "KCP (UDP) game port answering the same requests; default: the TCP game port's number (also the one "
                 "--port 0 picked); 0 picks a free one (printed)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--content", content, "content folder to serve over HTTP (default: none, no HTTP server)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--content-prefix", httpOptions.Prefix,
                 "address path the content folder is served under (starts and ends with \"/\"); the default is "
                 "what the demo client asks for (platform Android, BundleVersion 1.0)")
      ->capture_default_str();
  app.add_option("--http-port", httpPort, "content HTTP port; 0 picks a free one (printed)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--http-workers", httpOptions.Workers, "HTTP connections served at once")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--http-timeout", httpOptions.TimeoutSeconds,
                 "seconds an HTTP connection may stay silent (reading a request, idle, or taking a reply)")
      ->check(CLI::Range(1, 3600))
      ->capture_default_str();
  // expected(1) makes each --error take a single value, so it can't swallow the arguments after
  // it; TakeAll keeps every repeat instead of refusing the second.
  app.add_option("--error", errorEntries, "answer a request type with an error code, e.g. --error C2R_Ping=1001 (repeatable; default: none)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--units", options.Units, "units pushed after C2G_EnterMap (at most --max-count)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--max-count", options.MaxCount, "largest n of \"CreateUnits n\" and \"Frames n\"")
      ->check(CLI::Range(0, 1'000'000))
      ->capture_default_str();
  // The bounds are spelled int64_t to match idleSeconds. The upper one, a day, also keeps the
  // later multiplication by 1000 far from overflow.
  app.add_option("--idle-limit", idleSeconds, "seconds without a packet before a connection is closed; 0 never")
      ->check(CLI::Range(int64_t{0}, int64_t{86'400}))
      ->capture_default_str();
  app.add_option("--max-connections", options.MaxConnections, "connections open at once; more are closed at once")
      ->check(CLI::Range(1, 1'000'000))
      ->capture_default_str();
  app.add_option("--send-buffer-limit", options.SendBufferLimit,
                 "bytes a connection may hold unsent before it is closed (a client that does not read)")
      ->check(CLI::Range(int64_t{65'536}, int64_t{1} << 32))
      ->capture_default_str();
  app.add_option("--frame-rate", frameRate, "server frames per second; 0 runs unthrottled")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--frames", frames,
                 "number of server frames to run, at --frame-rate frames a second (at the default 1000, "
                 "--frames 5000 runs about 5 seconds); -1 runs until SIGINT/SIGTERM")
      ->capture_default_str();
  bool quiet = false;
  app.add_flag("--quiet,-q", quiet, "do not log each connection, request answered and content file served");
  // On a parse error or --help this macro returns from Run with CLI11's own exit status. The bound
  // variables hold the user's values only after it, so everything derived from them comes below.
  CLI11_PARSE(app, argc, argv);
  options.LogTraffic = !quiet;
  httpOptions.LogRequests = !quiet;
  options.IdleLimitMs = idleSeconds * 1000;
  // The two options limit each other, so this waits until both are parsed, whatever their order.
  // It catches defaults too: --max-count 2 alone is refused, because --units stays 3.
  if (options.Units > options.MaxCount) {
    std::cerr << "orv-server: --units " << options.Units << " is above --max-count " << options.MaxCount << "\n";
    return 2;
  }

  for (const std::string& entry : errorEntries) {
    auto equals = entry.find('=');
    try {
      // A missing "=" or an empty type name is thrown into the catch below, so every malformed
      // entry gets the same message.
      if (equals == std::string::npos || equals == 0) throw std::invalid_argument(entry);
      std::size_t used = 0;
      options.Errors[entry.substr(0, equals)] = std::stoi(entry.substr(equals + 1), &used);
      // std::stoi stops quietly at the first character that is no digit, so the count it used must
      // cover all the text after "=". "C2R_Ping=1001" has "=" at 8 and size 13, and needs 4 used;
      // "C2R_Ping=10x" needs 3 but uses 2 and is refused. An empty or out-of-range number throws
      // by itself.
      if (used != entry.size() - equals - 1) throw std::invalid_argument(entry);
    } catch (const std::exception&) {
      std::cerr << "orv-server: --error wants TYPE=CODE, got: " << entry << "\n";
      return 2;
    }
    // A misspelt type is refused at startup, with the accepted names listed, rather than kept as
    // an entry that matches no request.
    const auto& answered = OrvDemo::AnsweredRequestTypes();
    if (std::find(answered.begin(), answered.end(), entry.substr(0, equals)) == answered.end()) {
      std::string names;
      for (const std::string& name : answered) names += (names.empty() ? "" : ", ") + name;
      std::cerr << "orv-server: --error " << entry << ": " << entry.substr(0, equals)
                << " is no request type this server answers (" << names << ")\n";
      return 2;
    }
  }

  boost::system::error_code addressError;
  // Only numeric IPv4 or IPv6 addresses parse; no name is looked up, so "localhost" is refused.
  // The error_code overload reports this without throwing.
  auto address = boost::asio::ip::make_address(host, addressError);
  if (addressError) {
    std::cerr << "orv-server: --host is not an IP address: " << host << "\n";
    return 2;
  }

  // Stays null without --content, which is why the shutdown tests it. It is declared at this level
  // so that the HTTP server lives through the whole frame loop.
  std::unique_ptr<OrvDemo::ContentServer> http;
  if (!content.empty()) {
    try {
      httpOptions.Folder = content;
      http = std::make_unique<OrvDemo::ContentServer>(httpOptions);
      // The returned port is the one to print, since httpPort may be 0.
      const int bound = http->Bind(host, httpPort);
      const std::string base = "http://" + OrvModel::IPEndPoint(address, static_cast<uint16_t>(bound)).ToString() + "/";
      std::cout << "orv-server: content on " << base << httpOptions.Prefix.substr(1) << " (BundleServerUrl " << base << ")"
                << std::endl;
    } catch (const std::exception& e) {
      std::cerr << "orv-server: " << e.what() << "\n";
      return 2;
    }
    http->Start();
  }

  Engine::Application::InstallSignalHandlers();
  int exitCode = 0;
  auto* sceneObject = Engine::SceneObject::Create("Init");
  auto* init = sceneObject->AddComponent<OrvModel::FrameLoop>();
  // The servers post to the main-thread context from their first connection on.
  init->contex.Install();
  OrvModel::RegisterEngineComponents();
  try {
    // Copied before the next statement moves options away, so that both servers get the same
    // limits and error codes.
    OrvDemo::DemoServerOptions kcpOptions = options;
    auto* server = OrvDemo::StartDemoServer(OrvModel::IPEndPoint(address, static_cast<uint16_t>(port)), std::move(options));
    // The cast is unchecked and relies on StartDemoServer always listening over TCP; the KService
    // cast below relies on KCP likewise.
    auto* service = static_cast<OrvModel::TService*>(server->Service());
    std::cout << "orv-server: listening on " << service->LocalEndPoint().ToString() << std::endl;
    // By default the UDP port has the TCP port's number, also when --port 0 picked it, so that
    // one game address serves both transports.
    const int udpPort = kcpPort >= 0 ? kcpPort : service->LocalEndPoint().Port;
    auto* kcp = OrvDemo::StartDemoKcpServer(OrvModel::IPEndPoint(address, static_cast<uint16_t>(udpPort)), std::move(kcpOptions));
    std::cout << "orv-server: KCP on " << static_cast<OrvModel::KService*>(kcp->Service())->LocalEndPoint().ToString()
              << std::endl;
  } catch (const std::exception& e) {
    // A taken port or a foreign address: one line, no trace.
    std::cerr << "orv-server: " << e.what() << "\n";
    // No return here: the HTTP server may be running, and the TCP one may be listening if only KCP
    // failed, so control goes on through the shutdown steps below.
    exitCode = 2;
    Engine::Application::Quit();
  }
  Engine::Application::SetTargetFrameRate(frameRate);
  // Blocks this thread until the given number of frames has run or the application quits.
  Engine::Application::Run(frames);
  // Quit closed the game; socket operations still in flight end (aborted) and are drained here.
  OrvModel::NetworkThread::Stop();
  // Must follow the stop of the network thread: it runs, on this thread, what the ended operations
  // posted to the context.
  init->contex.Update();
  if (http) http->Stop();
  // After a failed start the error line has already been printed, so no normal stop is logged.
  if (exitCode == 0) OrvModel::Log::Info("orv-server: stopped");
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    // Reached by exceptions Run doesn't handle itself. They give status 1, while refused settings
    // and failed listens give 2.
    std::cerr << "orv-server: " << e.what() << "\n";
    return 1;
  }
}
