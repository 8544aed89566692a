// orv-server as a separate process: how it starts, fails and recovers.

#include "net/NetTestSupport.h"
#include "net/ServerProcess.h"

#include "net/client/NetOuterComponent.h"
#include "net/message/OuterMessage.pb.h"

#include <httplib.h>

#include <memory>
#include <regex>

namespace {

using namespace OrvModel;
using OrvTest::ServerProcess;

// Launches the server binary with command-line arguments and judges it from outside, by its
// output, exit status and replies. Since it is told to listen on port 0, tests first wait for the
// line that names the real port and then connect to it. Pings uses the client side of the
// framework in this process, and its frames must run for an answer to arrive; other tests use raw
// peers or an HTTP client. Terminate ends the server and yields its exit status.
class OrvServerProcessTest : public OrvTest::NetFixture {
 protected:
  // Pings through a fresh session; true when the answer came within the limit.
  bool Pings(uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto* net = Game::Scene()->GetComponent<NetOuterComponent>();
    // The component is added at the first ping and reused after that; the session is new each
    // time.
    if (net == nullptr) net = Game::Scene()->AddComponent<NetOuterComponent>();
    Session* session = net->Create(OrvTest::Loopback(port));
    if (session == nullptr) return false;
    C2R_Ping ping;
    bool answered = false;
    // The arguments are parameters and not captures, because a coroutine does not keep its
    // lambda's captures alive. The request and the flag are references to locals of Pings, so they
    // must last as long as the call uses them.
    auto call = [](Session* s, C2R_Ping& request, bool& done) -> Task<> {
      // A failed call is swallowed and leaves the flag false, so RunUntil goes on to its limit and
      // Pings returns false.
      try {
        MessagePtr response = co_await s->Call(request);
        done = std::dynamic_pointer_cast<R2C_Ping>(response) != nullptr;
      } catch (const std::exception&) {
      }
    };
    // Detached, because this function cannot co_await; the answer is handled in the frames that
    // RunUntil runs.
    call(session, ping, answered).Detach();
    const bool ok = RunUntil([&] { return answered; }, limit);
    net->Remove(session->Id);
    return ok;
  }
};

TEST_F(OrvServerProcessTest, ATakenPortOrAForeignAddressIsOneLineAndExitStatusTwo) {
  boost::asio::io_context io;
  // One held port serves two cases, the game listener and the HTTP listener.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string port = std::to_string(taken.local_endpoint().port());
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--port", port}, "orv-server: cannot listen on 127.0.0.1:" + port + ": address already in use\n"},
      // TEST-NET-3 (RFC 5737): never an address of this machine.
      {{"--host", "203.0.113.7", "--port", "0"}, "orv-server: cannot listen on 203.0.113.7:0: cannot assign requested address\n"},
      {{"--content", ORV_DEMO_CONTENT_DIR, "--http-port", port},
       "orv-server: cannot listen for HTTP on 127.0.0.1:" + port + ": address already in use\n"},
      {{"--error", "C2R_Pnig=1001"},
       "orv-server: --error C2R_Pnig=1001: C2R_Pnig is no request type this server answers (C2R_Ping, "
       "C2G_EnterMap, Actor_TestRequest, Actor_TransferRequest, C2M_Reload)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--frames", "100"});
    ServerProcess server(ORV_SERVER_PATH, args);
    EXPECT_EQ(server.WaitExit(), 2) << c.line;
    // The whole output is compared, so an extra line, such as a trace or a second message, fails
    // the case.
    EXPECT_EQ(server.Output(), c.line);
  }
}

TEST_F(OrvServerProcessTest, EachConnectionRequestAndServedFileIsOneLineUnlessQuiet) {
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {"--port", "0", "--http-port", "0", "--content", ORV_DEMO_CONTENT_DIR,
                                     "--frame-rate", "200"};
    if (quiet) args.push_back("--quiet");
    ServerProcess server(ORV_SERVER_PATH, args);
    // WaitFor gives back the captured port, or an empty string if the line did not come. The two
    // listening lines are expected with --quiet as well, since the ports are learned from them in
    // both rounds.
    const std::string port = server.WaitFor(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
    const std::string httpPort = server.WaitFor(std::regex(R"(content on http://127\.0\.0\.1:(\d+)/)"));
    ASSERT_FALSE(port.empty() || httpPort.empty()) << server.Output();

    // The ping causes the connection and request lines, and the HTTP get below causes the file
    // line.
    ASSERT_TRUE(Pings(static_cast<uint16_t>(std::stoi(port)))) << server.Output();
    httplib::Client client("127.0.0.1", std::stoi(httpPort));
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const auto reply = client.Get("/Android1.0/StreamingAssets/Version.txt");
    ASSERT_TRUE(reply) << "no HTTP reply";
    ASSERT_EQ(reply->status, 200);

    const std::vector<std::regex> lines = {
        std::regex(R"(orv-server: connection from 127\.0\.0\.1:\d+\n)"),
        std::regex(R"(orv-server: 127\.0\.0\.1:\d+: answering C2R_Ping\n)"),
        std::regex(R"(orv-server: serving "Version.txt" \(\d+ bytes\) to 127\.0\.0\.1:\d+\n)"),
    };
    if (!quiet) {
      // The output comes from another process and may lag behind the reply, so each line is waited
      // for.
      for (const auto& line : lines) EXPECT_FALSE(server.WaitFor(line).empty()) << server.Output();
    }
    EXPECT_EQ(server.Terminate(), 0);
    if (quiet) {
      // A missing line cannot be waited for, so the quiet round searches the output after the
      // server has ended, when nothing more can be added.
      const std::string output = server.Output();
      for (const auto& line : lines) EXPECT_FALSE(std::regex_search(output, line)) << output;
    }
  }
}

TEST_F(OrvServerProcessTest, AcceptingResumesAfterTheDescriptorLimitWasReached) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' runtime opens descriptors of its own (UndefinedBehaviorSanitizer's type check
  // needs one per new check, and fails fatally without it), so it cannot run out of them cleanly.
  GTEST_SKIP() << "descriptor exhaustion is tested in the plain build";
#endif
  // The last argument limits the server to 64 descriptors. With 100 peers, at least 36 connections
  // cannot be accepted while the others stay open.
  ServerProcess server(ORV_SERVER_PATH, {"--port", "0", "--frame-rate", "200"}, rlim_t{64});
  const std::string port = server.WaitFor(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
  ASSERT_FALSE(port.empty()) << server.Output();
  const auto endpoint = OrvTest::Loopback(static_cast<uint16_t>(std::stoi(port)));

  // More connections than the server has descriptors: the kernel's backlog holds the rest.
  std::vector<std::unique_ptr<OrvTest::RawPeer>> peers;
  for (int i = 0; i < 100; ++i) {
    peers.push_back(std::make_unique<OrvTest::RawPeer>());
    peers.back()->Connect(endpoint.Port);
  }
  // The peers must stay open until this line appears; closing them sooner could free descriptors
  // before the limit was reached.
  ASSERT_FALSE(server.WaitFor(std::regex(R"(accept failed on 127\.0\.0\.1:\d+: TooManyOpenSockets[^\n]*retrying)")).empty())
      << server.Output();
  for (auto& peer : peers) peer->Close();
  peers.clear();

  // Once the connections are gone, new ones are accepted and served.
  ASSERT_TRUE(Pings(endpoint.Port, std::chrono::seconds(10))) << server.Output();
  EXPECT_FALSE(server.WaitFor(std::regex(R"(accepting again on 127\.0\.0\.1:\d+ after \d+ failed attempts)")).empty());
  // Logged once for the whole run of failures, not once per attempt.
  const std::string output = server.Output();
  std::size_t failures = 0;
  // Searching on from one past each match counts every occurrence.
  for (auto at = output.find("accept failed"); at != std::string::npos; at = output.find("accept failed", at + 1)) ++failures;
  EXPECT_EQ(failures, 1u) << output;
  EXPECT_EQ(server.Terminate(), 0);
}

}  // namespace
