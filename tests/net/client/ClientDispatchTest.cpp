/*
 * Checks where ClientDispatcher takes the packets a session receives: messages go to the handlers
 * registered for their opcode, frame bundles wait in the ClientFrameComponent queue, and gameplay
 * packets go to the session's callback. The fixture connects a client to a test server in the same
 * process and keeps both ends, `session` and `peer`. Most tests send from `peer`, run the loop
 * until an effect shows, and then check the recorded values or the error log. The bad-input test
 * turns this round: it installs the dispatcher on the server and writes raw bytes to it.
 */
#include "net/NetTestSupport.h"

#include "net/message/AMHandler.h"
#include "net/client/ClientDispatcher.h"
#include "net/client/ClientFrameComponent.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/message/MessageInfo.h"
#include "net/message/MessageProxy.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"
#include "net/session/SessionCallbackComponent.h"

#include <random>

namespace {

using namespace OrvModel;

// Run does nothing, so whatever the test finds in the log comes from the AMHandler base and not
// from this class.
class ActorTestHandler : public AMHandler<Actor_Test> {
 protected:
  void Run(Session*, std::shared_ptr<Actor_Test>) override {}
};

// Builds a bundle whose inner messages are serialized on their own and stored as bytes, so the
// receiver decodes twice. Bundle(7, {1, 2}) is frame 7 holding two clicks, (x 1, z -1) and (x 2, z
// -2); an empty list gives a bundle that carries just its frame number.
FrameMessage Bundle(int32_t frame, std::vector<int32_t> clicks) {
  FrameMessage bundle;
  bundle.set_rpcid(0);
  bundle.set_actorid(0);
  bundle.set_frame(frame);
  for (int32_t x : clicks) {
    Frame_ClickMap click;
    click.set_rpcid(0);
    click.set_actorid(0);
    click.set_id(frame);
    click.set_x(x);
    click.set_z(-x);
    OneFrameMessage* one = bundle.add_messages();
    one->set_rpcid(0);
    one->set_actorid(0);
    // The inner bytes do not say what they are; this opcode tells the receiver which type to
    // decode them as.
    one->set_op(OuterOpcode::Frame_ClickMap);
    one->set_amessage(click.SerializeAsString());
  }
  return bundle;
}

// The client runs the real client dispatcher; the server is the recording test server.
class ClientDispatchTest : public OrvTest::NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    Scene* scene = Game::Scene();
    dispatcher = scene->AddComponent<MessageDispatherComponent>();
    frames = scene->AddComponent<ClientFrameComponent>();
    server = AddServer();
    client = AddClient();
    // Replaced before Create, so the session is opened with the real dispatcher already in place.
    client->MessageDispatcher = std::make_shared<ClientDispatcher>();
    session = client->Create(OrvTest::Loopback(server->Port()));
    // The server accepts while the loop runs, and front() below needs the session to be in the
    // list.
    EXPECT_TRUE(RunUntil([&] { return server->Sessions().size() == 1; }));
    peer = server->Sessions().front();
    RunFor(std::chrono::milliseconds(5));  // the client's start system has run
  }

  MessageDispatherComponent* dispatcher = nullptr;
  ClientFrameComponent* frames = nullptr;
  OrvTest::TestServerComponent* server = nullptr;
  OrvTest::TestClientComponent* client = nullptr;
  Session* session = nullptr;
  Session* peer = nullptr;  // the server's side of the connection
};

TEST_F(ClientDispatchTest, FrameBundlesAreHandledOnePerFrame) {
  // Pairing each click with the frame counter shows that the counter has moved before the bundle's
  // messages are handled.
  std::vector<std::pair<int32_t, int32_t>> clicks;  // (frame at handling, click x)
  dispatcher->RegisterHandler(OuterOpcode::Frame_ClickMap,
                              MakeRef<MessageProxy>(&TypeInfo::Of<Frame_ClickMap>(), [&](Session* s, const MessagePtr& m) {
                                EXPECT_EQ(s, session);
                                clicks.emplace_back(frames->Frame, static_cast<Frame_ClickMap&>(*m).x());
                              }));
  for (auto bundle : {Bundle(7, {1, 2}), Bundle(8, {}), Bundle(9, {3})}) peer->Send(bundle);
  // Deliver without running update passes, so the three bundles wait in the queue together.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (frames->Queue.size() < 3 && std::chrono::steady_clock::now() < deadline) context.Update();
  ASSERT_EQ(frames->Queue.size(), 3u);

  // Each event system update takes one bundle off the queue, moves Frame to its number and handles
  // its clicks in order. Both clicks of the first bundle therefore carry frame 7, and the clicks
  // of frame 9 must wait for the third update.
  Game::EventSystem()->Update();
  EXPECT_EQ(frames->Frame, 7);
  EXPECT_EQ(clicks, (std::vector<std::pair<int32_t, int32_t>>{{7, 1}, {7, 2}}));
  Game::EventSystem()->Update();
  EXPECT_EQ(frames->Frame, 8);  // an empty bundle only moves the frame
  EXPECT_EQ(clicks.size(), 2u);
  Game::EventSystem()->Update();
  EXPECT_EQ(frames->Frame, 9);
  EXPECT_EQ(clicks.back(), std::make_pair(9, 3));
  EXPECT_TRUE(frames->Queue.empty());
}

TEST_F(ClientDispatchTest, AMessageWithoutHandlersIsLoggedWithItsJsonText) {
  Actor_Test message;
  message.set_rpcid(0);
  message.set_actorid(5);
  message.set_info("hello");
  peer->Send(message);
  // No handler is registered here, so the dispatcher logs the opcode, 101 for Actor_Test, together
  // with the message. The next check finds the info field in that text.
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogSeverity::Error, "消息没有处理: 101 "); }));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "hello"));
}

TEST_F(ClientDispatchTest, GameplayPacketsGoToTheSessionCallbackWithTheirFlag) {
  // Flag, opcode and body of each packet the callback received.
  std::vector<std::tuple<uint8_t, uint16_t, std::vector<uint8_t>>> got;
  session->AddComponent<SessionCallbackComponent>()->MessageCallback = [&](Session*, const Packet& packet) {
    got.emplace_back(packet.Flag(), packet.Opcode(),
                     std::vector<uint8_t>(packet.Data() + Packet::Index, packet.Data() + packet.Length));
  };
  peer->Send(1, 10001, std::vector<uint8_t>{1, 2, 3});
  // 10000 is a runtime opcode: decoded, and unknown, so the failure is logged and the session goes on.
  peer->Send(0, 10000, std::vector<uint8_t>{1, 2, 3});
  // An empty body must still reach the callback. As this packet is sent last, the 10000 one has
  // been dealt with once it arrives, which lets the test count exactly one error line below.
  peer->Send(0, 20000, std::vector<uint8_t>{});
  ASSERT_TRUE(RunUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got[0], std::make_tuple(uint8_t{1}, uint16_t{10001}, std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(got[1], std::make_tuple(uint8_t{0}, uint16_t{20000}, std::vector<uint8_t>{}));
  EXPECT_FALSE(session->IsDisposed());
  EXPECT_EQ(log.Texts(LogSeverity::Error).size(), 1u);
}

TEST_F(ClientDispatchTest, AHandlerCalledForADisposedSessionLogsAndDrops) {
  dispatcher->RegisterHandler(OuterOpcode::Actor_Test, MakeRef<ActorTestHandler>());
  Actor_Test message;
  message.set_rpcid(0);
  message.set_actorid(0);
  message.set_info("late");
  auto decoded = std::make_shared<Actor_Test>(message);
  session->Dispose();
  // Calling Handle directly reproduces a message that was decoded before its session went away.
  // The handler must log the lost session along with the message's content.
  dispatcher->Handle(session, MessageInfo(OuterOpcode::Actor_Test, decoded));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "session disconnect "));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "late"));
}

// Hostile bytes from a peer: none crashes; each is handled as documented, and a session that
// survives still dispatches the next well-formed packet.
TEST_F(ClientDispatchTest, BadInputFromThePeerIsHandledAndNeverCrashes) {
  // The raw peers below connect to the server, so the dispatcher under test has to replace the
  // recording one on that side.
  server->MessageDispatcher = std::make_shared<ClientDispatcher>();
  C2R_Ping ping;
  ping.set_rpcid(3);
  const std::string pingBody = ping.SerializeAsString();
  // The fixed seed gives the same 64 garbage bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string garbage(64, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // Chooses the check: true sends a good packet afterwards and expects it to be dispatched,
    // false closes the peer and expects the session to be disposed.
    bool sessionSurvives;
    const char* logged;  // a fragment of the error logged, or null
  };
  // The first two bytes of a packet are its size, low byte first: 0x61, 0xEA is 0xEA61 = 60001,
  // one above the limit. In the truncated case 50, 0 promises 50 bytes but six follow, so the
  // packet never completes.
  std::vector<Case> cases = {
      {"prefix above 60000", {0x61, 0xEA, 0, 1, 0}, false, "packet too large, size: 60001"},
      {"truncated body then close", {50, 0, 0, 101, 0, 1, 2, 3}, false, nullptr},
      {"unknown opcode", OrvTest::RawPeer::Frame(0, 9999, "abc"), true, "9999"},
      {"response flag on a request", OrvTest::RawPeer::Frame(1, OuterOpcode::C2R_Ping, pingBody), true,
       "flag is response, but message is not! 113"},
      {"malformed response body", OrvTest::RawPeer::Frame(1, OuterOpcode::R2C_Ping, "\xff\xff\xff"), true, nullptr},
      {"gameplay opcode without callback", OrvTest::RawPeer::Frame(0, 0xFFFF, "x"), true, nullptr},
      {"garbage", std::vector<uint8_t>(garbage.begin(), garbage.end()), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must be judged by its own lines, since the fragment and stack trace checks below
    // read the whole log.
    log.Clear();
    OrvTest::RawPeer raw;
    raw.Connect(server->Port());
    // One session is the fixture's own connection and the other is the raw peer's, so the one that
    // is not `peer` is the one under test.
    ASSERT_TRUE(RunUntil([&] { return server->Sessions().size() == 2; }));
    Session* victim = nullptr;
    for (Session* s : server->Sessions()) {
      if (s != peer) victim = s;
    }
    RunFor(std::chrono::milliseconds(5));
    raw.Write(c.bytes);
    if (c.sessionSurvives) {
      Actor_Test next;
      next.set_rpcid(0);
      next.set_actorid(0);
      next.set_info("after");
      // Sent behind the bad bytes on the same connection. Actor_Test has no handler, so its
      // unhandled line shows that the bad packet was passed and the session still dispatches.
      raw.Write(OrvTest::RawPeer::Frame(0, OuterOpcode::Actor_Test, next.SerializeAsString()));
      ASSERT_TRUE(RunUntil([&] { return log.Contains(LogSeverity::Error, "消息没有处理: 101 "); }));
      EXPECT_FALSE(victim->IsDisposed());
    } else {
      // Garbage may frame into packets or leave a partial one; either way the peer's close ends it.
      raw.Close();
      ASSERT_TRUE(RunUntil([&] { return victim->IsDisposed(); }));
    }
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Contains(LogSeverity::Error, c.logged));
    }
    // The peer's bytes are at fault: one line each, without a stack trace.
    for (const std::string& line : log.Texts(LogSeverity::Error)) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // Needed for the surviving cases, whose session would otherwise stay and upset the next case's
    // wait for exactly two sessions.
    raw.Close();
    // Only the client's own connection is left before the next case.
    ASSERT_TRUE(RunUntil([&] { return server->Sessions().size() == 1; }));
  }
  // The listener still works.
  Session* fresh = client->Create(OrvTest::Loopback(server->Port()));
  ASSERT_NE(fresh, nullptr);
  // Create returns before the connection is made, so the channel is polled until it reports being
  // connected.
  EXPECT_TRUE(RunUntil([&] { return !fresh->IsDisposed() && static_cast<TChannel*>(fresh->Channel())->IsConnected(); }));
}

}  // namespace
