// The runtime as a client of the demo game server running as a separate process.

#include "net/NetTestSupport.h"
#include "net/ServerProcess.h"

#include "net/client/ClientFrameComponent.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/message/MessageProxy.h"
#include "net/client/NetOuterComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"
#include "net/session/SessionCallbackComponent.h"

#include <httplib.h>

#include <unistd.h>

#include <fstream>
#include <regex>

namespace {

using namespace OrvModel;

// orv-server as a child process (the shared bounded helper); its announced ports are read from
// its output.
class ServerProcess : public OrvTest::ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) : OrvTest::ServerProcess(ORV_SERVER_PATH, std::move(args)) {}
  // The first capture of the first output line matching `pattern` (the port); -1 if none came
  // within ten seconds.
  int WaitForPort(const std::regex& pattern) {
    const std::string port = WaitFor(pattern);
    // WaitFor returns an empty string when its limit passes, and std::stoi would throw on that, so
    // the timeout becomes -1 for the caller to assert on.
    return port.empty() ? -1 : std::stoi(port);
  }
};

// What one call came to, filled in by Await. After a failure `response` stays null and `error`
// holds the exception text; after a success `error` stays empty.
struct Outcome {
  bool done = false;
  MessagePtr response;
  std::string error;
};

// Lets a plain test body follow a coroutine call by polling `done`. The task is detached by the
// callers, so exceptions are turned into text here instead of leaving the coroutine. It keeps a
// reference to `outcome` while suspended, so the Outcome must live until `done` is true.
Task<> Await(Task<MessagePtr> call, Outcome& outcome) {
  try {
    outcome.response = co_await call;
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  // Set on both paths and last, so a test that sees it can read the response or the error at once.
  outcome.done = true;
}

class OrvServerTest : public OrvTest::NetFixture {};

TEST_F(OrvServerTest, AClientPlaysAgainstTheDemoServerProcess) {
  // Both ports are given as 0 and the real ones are read from the output, so the test needs no
  // fixed port number. The --error and --units values are what the transfer and enter-map steps
  // below rely on.
  ServerProcess server({"--port", "0", "--http-port", "0", "--content", ORV_DEMO_CONTENT_DIR, "--error",
                        "Actor_TransferRequest=2001", "--units", "4"});
  // The order of these two waits does not matter: each searches the whole output collected so far,
  // so a line printed earlier still matches.
  const int httpPort = server.WaitForPort(std::regex(R"(content on http://127\.0\.0\.1:(\d+)/)"));
  const int port = server.WaitForPort(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
  // Checked before connecting, because a timeout's -1 would be cast to uint16_t as port 65535.
  ASSERT_GT(port, 0);
  ASSERT_GT(httpPort, 0);

  Scene* scene = Game::Scene();
  auto* dispatcher = scene->AddComponent<MessageDispatherComponent>();
  auto* frames = scene->AddComponent<ClientFrameComponent>();
  auto* net = scene->AddComponent<NetOuterComponent>();
  Session* session = net->Create(OrvTest::Loopback(static_cast<uint16_t>(port)));
  ASSERT_NE(session, nullptr);
  std::vector<int64_t> units;
  std::vector<int32_t> clicks;
  dispatcher->RegisterHandler(OuterOpcode::Actor_CreateUnits,
                              MakeRef<MessageProxy>(&TypeInfo::Of<Actor_CreateUnits>(), [&](Session*, const MessagePtr& m) {
                                // The unchecked cast relies on the proxy being registered for this
                                // opcode with the same message type.
                                for (const auto& unit : static_cast<Actor_CreateUnits&>(*m).units()) units.push_back(unit.unitid());
                              }));
  dispatcher->RegisterHandler(OuterOpcode::Frame_ClickMap,
                              MakeRef<MessageProxy>(&TypeInfo::Of<Frame_ClickMap>(), [&](Session*, const MessagePtr& m) {
                                clicks.push_back(static_cast<Frame_ClickMap&>(*m).x());
                              }));
  std::vector<uint8_t> echoed;
  session->AddComponent<SessionCallbackComponent>()->MessageCallback = [&](Session*, const Packet& packet) {
    // Copies the bytes from Packet::Index up to the packet's length, which is the body without its
    // header.
    echoed.assign(packet.Data() + Packet::Index, packet.Data() + packet.Length);
  };

  C2R_Ping ping;
  Outcome pong;
  Await(session->Call(ping), pong).Detach();
  ASSERT_TRUE(RunUntil([&] { return pong.done; }));
  ASSERT_NE(std::dynamic_pointer_cast<R2C_Ping>(pong.response), nullptr) << pong.error;

  C2G_EnterMap enter;
  Outcome entered;
  Await(session->Call(enter), entered).Detach();
  // The call's response and the Actor_CreateUnits message are separate messages, so both are
  // awaited and neither is assumed to come first.
  ASSERT_TRUE(RunUntil([&] { return entered.done && units.size() == 4; }));
  EXPECT_EQ(static_cast<G2C_EnterMap&>(*entered.response).count(), 4);
  EXPECT_EQ(units, (std::vector<int64_t>{1, 2, 3, 4}));

  Actor_TransferRequest transfer;
  transfer.set_actorid(1);
  transfer.set_mapindex(2);
  Outcome transferred;
  Await(session->Call(transfer), transferred).Detach();
  ASSERT_TRUE(RunUntil([&] { return transferred.done; }));
  // An error response makes the awaited call throw, and Await keeps the text. That text names the
  // request type, not the code 2001 given on the command line.
  EXPECT_EQ(transferred.error, "Rpc Error: OrvModel.Actor_TransferRequest");

  Actor_Test command;
  command.set_actorid(0);
  command.set_info("Frames 3");
  // Send returns no response to await, so the test waits for the effect: three clicks with x 1, 2
  // and 3, the last of them leaving the frame counter at 3.
  session->Send(command);
  ASSERT_TRUE(RunUntil([&] { return clicks.size() == 3; }));
  EXPECT_EQ(clicks, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(frames->Frame, 3);

  // Raw bytes under an opcode with no message class: the server sends them back, and they arrive
  // through MessageCallback instead of a registered handler.
  session->Send(0, 10001, std::vector<uint8_t>{4, 5, 6});
  ASSERT_TRUE(RunUntil([&] { return !echoed.empty(); }));
  EXPECT_EQ(echoed, (std::vector<uint8_t>{4, 5, 6}));

  // The content folder is served for the updater.
  httplib::Client http("127.0.0.1", httpPort);
  auto version = http.Get("/Android1.0/StreamingAssets/Version.txt");
  // The result converts to false when no response came at all, so it is asserted before the status
  // and body are read through it.
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  std::ifstream local(std::string(ORV_DEMO_CONTENT_DIR) + "/Version.txt", std::ios::binary);
  EXPECT_EQ(version->body, std::string(std::istreambuf_iterator<char>(local), {}));

  // Zero means the server handled SIGTERM and exited by itself. Death by the signal would give 128
  // + 15 = 143, and a process still running after ten seconds gives -1.
  EXPECT_EQ(server.Terminate(), 0);
  // The server's going away breaks the session: its calls fail with the reset code.
  ASSERT_TRUE(RunUntil([&] { return session->IsDisposed(); }));
}

// The same request and error paths as over TCP, with the client component created for KCP. The
// server announces a TCP port as well, but the session is opened to the KCP one.
TEST_F(OrvServerTest, TheDemoServerAnswersOverKcpToo) {
  ServerProcess server({"--port", "0", "--kcp-port", "0", "--error", "C2M_Reload=2003"});
  const int tcpPort = server.WaitForPort(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
  const int kcpPort = server.WaitForPort(std::regex(R"(KCP on 127\.0\.0\.1:(\d+))"));
  ASSERT_GT(tcpPort, 0);
  ASSERT_GT(kcpPort, 0);
  auto* client = Game::Scene()->AddComponent<OrvTest::TestClientComponent, NetworkProtocol>(NetworkProtocol::KCP);
  Session* session = client->Create(OrvTest::Loopback(static_cast<uint16_t>(kcpPort)));
  ASSERT_NE(session, nullptr);
  C2R_Ping ping;
  Outcome pong;
  Await(session->Call(ping), pong).Detach();
  ASSERT_TRUE(RunUntil([&] { return pong.done; }));
  EXPECT_NE(std::dynamic_pointer_cast<R2C_Ping>(pong.response), nullptr) << pong.error;
  C2M_Reload reload;
  reload.set_apptype(0);
  Outcome reloaded;
  Await(session->Call(reload), reloaded).Detach();
  ASSERT_TRUE(RunUntil([&] { return reloaded.done; }));
  // The code 2003 configured for C2M_Reload again surfaces as an exception text that names the
  // request type.
  EXPECT_EQ(reloaded.error, "Rpc Error: OrvModel.C2M_Reload");
  EXPECT_EQ(server.Terminate(), 0);
  // Its disconnect datagrams end the session.
  ASSERT_TRUE(RunUntil([&] { return session->IsDisposed(); }));
}

}  // namespace
