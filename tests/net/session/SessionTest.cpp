/*
 * Runs client sessions against a test server that records what it receives, and checks calls,
 * failures, cancelling, disposal and reconnecting. A typical test connects, starts a call as a
 * detached coroutine that fills a CallOutcome, and drives the loop with RunUntil until the outcome
 * is done. The server answers only when a test has set its onPacket handler or replies by hand.
 * Tests declared with TEST_P run over both TCP and KCP, the others over TCP alone.
 */
#include "net/NetTestSupport.h"

#include "core/CancellationToken.h"
#include "net/session/ErrorCode.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"
#include "net/session/RpcException.h"
#include "net/session/SessionCallbackComponent.h"

#include <optional>

namespace {

using namespace OrvModel;
using OrvTest::Received;

// The outcome of one call, filled when the awaiting code resumes.
struct CallOutcome {
  bool done = false;
  // Stays null when the call fails.
  MessagePtr response;
  std::string error;
  // Text of the nested cause, such as "Error: 1001 Message: failed"; empty when there is none.
  std::string inner;
};

// The task is taken by value so that the coroutine frame owns it after Detach. The outcome is only
// referenced, so it has to outlive the call.
Task<> Await(Task<MessagePtr> call, CallOutcome& outcome) {
  try {
    outcome.response = co_await call;
  } catch (const Exception& e) {
    outcome.error = e.Message();
    try {
      // The cause is an exception pointer, and its text can be read only by throwing it again. A
      // null pointer must not be rethrown, hence the check.
      if (e.InnerException()) std::rethrow_exception(e.InnerException());
    } catch (const std::exception& inner) {
      outcome.inner = inner.what();
    }
  }
  // Set last on both paths, so a test that sees it true can read the other fields.
  outcome.done = true;
}

// The id is a parameter of its own and not taken from the request, so a test can also send a
// response that matches no call.
template <class Response>
void Answer(Received& request, int32_t error, int32_t rpcId) {
  Response response;
  response.set_rpcid(rpcId);
  response.set_error(error);
  response.set_message(error == 0 ? "" : "failed");
  request.session->Reply(response);
}

// The session tests run over each transport; those that need TCP itself are TcpSessionTest.
class SessionFixture : public OrvTest::NetFixture {
 protected:
  // SetUp calls this to choose the transport. That works there because the test object is complete
  // by then, which would not hold in this class's constructor.
  virtual NetworkProtocol Protocol() const = 0;
  void SetUp() override {
    NetFixture::SetUp();
    server = AddServer(Protocol());
    client = AddClient(Protocol());
  }
  // A client session connected to the test server, with the server's side accepted.
  Session* Connect() {
    // Tests connect more than once, so the wait is for growth and not for a fixed count: the first
    // call waits for one session, the second for two.
    std::size_t before = server->Sessions().size();
    Session* session = client->Create(OrvTest::Loopback(server->Port()));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one.
    EXPECT_NE(session, nullptr);
    EXPECT_TRUE(RunUntil([&] { return server->Sessions().size() > before; }));
    return session;
  }
  // Answers every ping with the given error.
  void AnswerPings(int32_t error) {
    // The error is captured by value because the handler outlives this call. Calling AnswerPings
    // again replaces the handler, which also changes the answers on sessions already open.
    server->Recorder()->onPacket = [error](Received& request) {
      if (request.opcode == OuterOpcode::C2R_Ping) {
        Answer<R2C_Ping>(request, error, MessageInterfaces::GetRpcId(*request.message));
      }
    };
  }

  // A replacement session opened while the old one was being disposed must be whole: its own
  // channel, registered with the network component, and able to call.
  void ExpectUsable(Session* old, Session* replacement) {
    // A fatal failure here leaves only this helper, not the calling test, so the callers use it as
    // their last step.
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, old) << "opened while the old session was still being disposed";
    EXPECT_FALSE(replacement->IsDisposed());
    ASSERT_NE(replacement->Channel(), nullptr);
    EXPECT_FALSE(replacement->Channel()->IsDisposed());
    EXPECT_EQ(client->Get(replacement->Id), replacement);
    // The call needs a server that answers, so a test has to run AnswerPings(0) beforehand.
    C2R_Ping ping;
    CallOutcome outcome;
    Await(replacement->Call(ping), outcome).Detach();
    ASSERT_TRUE(RunUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.error, "");
    EXPECT_NE(std::dynamic_pointer_cast<R2C_Ping>(outcome.response), nullptr);
  }

  OrvTest::TestServerComponent* server = nullptr;
  OrvTest::TestClientComponent* client = nullptr;
};

class SessionTest : public SessionFixture, public testing::WithParamInterface<NetworkProtocol> {
 protected:
  NetworkProtocol Protocol() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Transports, SessionTest, testing::Values(NetworkProtocol::TCP, NetworkProtocol::KCP),
                         [](const testing::TestParamInfo<NetworkProtocol>& info) {
                           return info.param == NetworkProtocol::TCP ? "TCP" : "KCP";
                         });

class TcpSessionTest : public SessionFixture {
 protected:
  NetworkProtocol Protocol() const override { return NetworkProtocol::TCP; }
};

TEST_P(SessionTest, RpcIdsAreProcessWideAndResponsesCompleteCalls) {
  // The counter is static and keeps counting across tests, so it is reset to make the ids
  // predictable. With one counter the two sessions use 1 and 2; a counter for each session would
  // give 1 twice.
  Session::RpcId = 0;
  Session* first = Connect();
  Session* second = Connect();
  AnswerPings(0);
  C2R_Ping ping;
  CallOutcome a;
  CallOutcome b;
  Await(first->Call(ping), a).Detach();
  Await(second->Call(ping), b).Detach();
  ASSERT_TRUE(RunUntil([&] { return a.done && b.done; }));
  ASSERT_EQ(server->Recorder()->received.size(), 2u);
  std::vector<int32_t> ids;
  for (auto& r : server->Recorder()->received) ids.push_back(MessageInterfaces::GetRpcId(*r.message));
  // The requests travel on two connections, so their order of arrival is not fixed.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
  ASSERT_NE(std::dynamic_pointer_cast<R2C_Ping>(a.response), nullptr);
  EXPECT_EQ(MessageInterfaces::GetRpcId(*a.response), 1);
  EXPECT_EQ(MessageInterfaces::GetRpcId(*b.response), 2);
}

TEST_P(SessionTest, ErrorCodesUpToOneThousandCompleteAndAboveFail) {
  Session* session = Connect();
  // A code up to 1000 comes back inside the response for the caller to inspect, while 1001 is the
  // first to raise an exception. The first entry is spelled as std::pair so that the element type
  // of the list can be deduced.
  for (auto [error, fails] : {std::pair{0, false}, {ErrorCode::ERR_Exception, false}, {1001, true}}) {
    SCOPED_TRACE(error);
    AnswerPings(error);
    C2R_Ping ping;
    CallOutcome outcome;
    Await(session->Call(ping), outcome).Detach();
    ASSERT_TRUE(RunUntil([&] { return outcome.done; }));
    if (fails) {
      EXPECT_EQ(outcome.error, "Rpc Error: OrvModel.C2R_Ping");
      EXPECT_EQ(outcome.inner, "Error: 1001 Message: failed");
    } else {
      ASSERT_NE(outcome.response, nullptr);
      EXPECT_EQ(MessageInterfaces::GetError(*outcome.response), error);
    }
  }
}

TEST_P(SessionTest, UnmatchedResponseIsIgnoredAndTheSessionStaysOpen) {
  Session* session = Connect();
  server->Recorder()->onPacket = [](Received& request) {
    int32_t rpcId = MessageInterfaces::GetRpcId(*request.message);
    // The stray response goes out first, so the client has already met it when the real one
    // completes the call.
    Answer<R2C_Ping>(request, 0, rpcId + 1000);  // nobody waits for this id
    Answer<R2C_Ping>(request, 0, rpcId);
  };
  C2R_Ping ping;
  CallOutcome outcome;
  Await(session->Call(ping), outcome).Detach();
  ASSERT_TRUE(RunUntil([&] { return outcome.done; }));
  EXPECT_TRUE(outcome.error.empty()) << outcome.error;
  EXPECT_FALSE(session->IsDisposed());
}

TEST_P(SessionTest, TypedCallGivesTheResponseType) {
  Session* session = Connect();
  AnswerPings(0);
  C2R_Ping ping;
  bool done = false;
  std::shared_ptr<R2C_Ping> response;
  // The lambda captures nothing and takes all it needs as parameters. The closure is a temporary
  // that is gone after this statement, while the coroutine keeps its parameters in its own frame.
  [](Session* s, C2R_Ping& request, std::shared_ptr<R2C_Ping>& out, bool& finished) -> Task<> {
    out = co_await s->Call<R2C_Ping>(request);
    finished = true;
  }(session, ping, response, done).Detach();
  ASSERT_TRUE(RunUntil([&] { return done; }));
  EXPECT_EQ(response->error(), 0);
}

TEST_P(SessionTest, PendingCallsFailAfterThePeerClosesAndCompleteOnPlainDisposal) {
  // Peer closes: the channel reports 10052, which is above 1000: both calls fail.
  Session* session = Connect();
  C2R_Ping ping;
  CallOutcome a;
  CallOutcome b;
  Await(session->Call(ping), a).Detach();
  Await(session->Call(ping), b).Detach();
  // Closing before both requests have arrived would not prove that both calls were pending.
  ASSERT_TRUE(RunUntil([&] { return server->Recorder()->received.size() == 2; }));
  server->Recorder()->received.front().session->Dispose();
  ASSERT_TRUE(RunUntil([&] { return a.done && b.done; }));
  EXPECT_TRUE(session->IsDisposed());
  for (auto* outcome : {&a, &b}) {
    EXPECT_EQ(outcome->error, "Rpc Error: OrvModel.C2R_Ping");
    EXPECT_EQ(outcome->inner, "Error: 10052 Message: ");
  }
  EXPECT_EQ(client->Get(session->Id), nullptr);

  // Disposed without an error: both complete with a ResponseMessage whose Error is 0.
  Session* other = Connect();
  CallOutcome c;
  CallOutcome d;
  Await(other->Call(ping), c).Detach();
  Await(other->Call(ping), d).Detach();
  other->Dispose();
  // No RunUntil here: both calls complete inside Dispose itself.
  ASSERT_TRUE(c.done && d.done);
  for (auto* outcome : {&c, &d}) {
    ASSERT_NE(std::dynamic_pointer_cast<ResponseMessage>(outcome->response), nullptr);
    EXPECT_EQ(MessageInterfaces::GetError(*outcome->response), 0);
  }
  EXPECT_THROW(other->Send(ping), Exception);
  // Sends again only to read the message; the line above has already checked that it throws.
  try {
    other->Send(ping);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "session已经被Dispose了");
  }
}

TEST_F(TcpSessionTest, ATooShortPacketRemovesTheSessionWithALogLine) {
  // The raw peer writes its own bytes, so it can send a packet below the minimum length of 3 named
  // in the log line.
  OrvTest::RawPeer peer;
  peer.Connect(server->Port());
  ASSERT_TRUE(RunUntil([&] { return server->Sessions().size() == 1; }));
  Session* session = server->Sessions().front();
  peer.Write({2, 0, 0, 0});  // a 2-byte packet
  ASSERT_TRUE(RunUntil([&] { return session->IsDisposed(); }));
  EXPECT_TRUE(server->Sessions().empty());
  // The expected text stops at the colon because the peer's port differs from run to run.
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "message error length < 3, ip: 127.0.0.1:"));
}

TEST_P(SessionTest, GameplayOpcodesGoToTheDispatcherWhateverTheFlag) {
  Session* session = Connect();
  session->Send(1, 10001, std::vector<uint8_t>{7, 8, 9});
  session->Send(0, 10000 + 5, std::vector<uint8_t>{});
  ASSERT_TRUE(RunUntil([&] { return server->Recorder()->received.size() == 2; }));
  auto& first = server->Recorder()->received[0];
  EXPECT_EQ(first.opcode, 10001);
  EXPECT_EQ(first.flag, 1);
  EXPECT_EQ(first.body, (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(server->Recorder()->received[1].opcode, 10005);
}

TEST_P(SessionTest, CancellingACallDropsTheLateResponse) {
  Session* session = Connect();
  C2R_Ping ping;
  CallOutcome outcome;
  CancellationTokenSource cancel;
  Await(session->Call(ping, cancel.Token()), outcome).Detach();
  ASSERT_TRUE(RunUntil([&] { return server->Recorder()->received.size() == 1; }));
  // Cancelled only after the server has the request, so there is still a response to come.
  cancel.Cancel();
  Received& request = server->Recorder()->received.front();
  Answer<R2C_Ping>(request, 0, MessageInterfaces::GetRpcId(*request.message));
  // A second call proves the late response has been read (and dropped) before it.
  AnswerPings(0);
  CallOutcome next;
  Await(session->Call(ping), next).Detach();
  ASSERT_TRUE(RunUntil([&] { return next.done; }));
  // The cancelled call has neither completed nor failed: the code awaiting it has not resumed.
  EXPECT_FALSE(outcome.done);
  EXPECT_FALSE(session->IsDisposed());
}

TEST_P(SessionTest, DisposingTheNetworkComponentDisposesEverySessionOnce) {
  Session* a = Connect();
  Session* b = Connect();
  int disposed = 0;
  for (Session* s : {a, b}) {
    s->AddComponent<SessionCallbackComponent>()->DisposeCallback = [&disposed](Session*) { ++disposed; };
  }
  client->Dispose();
  // Two sessions with one callback each, so a second disposal of either would push the count above
  // 2.
  EXPECT_EQ(disposed, 2);
  EXPECT_TRUE(a->IsDisposed());
  EXPECT_TRUE(b->IsDisposed());
  EXPECT_EQ(client->Service(), nullptr);
  // The server side learns of the closed connections.
  EXPECT_TRUE(RunUntil([&] { return server->Sessions().empty(); }));
}

TEST_P(SessionTest, SendsBeforeTheConnectCompletesArriveInOrder) {
  // Connect is not used here because it runs the loop until the server has accepted. Without it
  // all five messages are sent before the test drives the loop, so the session has to hold them.
  Session* session = client->Create(OrvTest::Loopback(server->Port()));
  for (int i = 0; i < 5; ++i) {
    Actor_Test message;
    message.set_rpcid(0);
    message.set_actorid(i);
    message.set_info("message " + std::to_string(i));
    session->Send(message);
  }
  ASSERT_TRUE(RunUntil([&] { return server->Recorder()->received.size() == 5; }));
  for (int i = 0; i < 5; ++i) {
    // The cast is unchecked and holds because this test sends nothing but Actor_Test messages.
    auto& message = static_cast<Actor_Test&>(*server->Recorder()->received[i].message);
    EXPECT_EQ(message.info(), "message " + std::to_string(i));
  }
}

TEST_F(TcpSessionTest, ConnectRefusedDisposesTheSessionWithItsCode) {
  // A port that was just free: nobody listens there.
  uint16_t port;
  {
    boost::asio::io_context io;
    // Port 0 lets the system choose a free port. The inner block closes the probe before the
    // client connects, otherwise the connection would be accepted.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  Session* session = client->Create(OrvTest::Loopback(port));
  C2R_Ping ping;
  CallOutcome outcome;
  Await(session->Call(ping), outcome).Detach();
  ASSERT_TRUE(RunUntil([&] { return outcome.done; }));
  // The code comes from the failed connection and not from a response, so the message part is
  // empty.
  EXPECT_EQ(outcome.inner, "Error: 10061 Message: ");
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "connect error: "));
}

// Awaits a call; when it fails, opens a replacement session from the catch block, as a game that
// reconnects after losing the server does.
Task<> CallOrReconnect(Session* session, NetworkComponent* network, IPEndPoint endpoint, Session*& replacement,
                       CallOutcome& outcome) {
  C2R_Ping ping;
  try {
    outcome.response = co_await session->Call(ping);
  } catch (const Exception& e) {
    outcome.error = e.Message();
    // Disposal of the failed session is what resumes this call, so Create runs while that disposal
    // is still under way. The new session must therefore not be the same object.
    replacement = network->Create(endpoint);
  }
  outcome.done = true;
}

// The lost connections below go to a bare peer, so that only client sessions are ever recycled:
// the pool then holds exactly the session being disposed, as in a client process.
TEST_F(TcpSessionTest, ReconnectingFromAFailedCallsCatchBlockGivesAWorkingSession) {
  OrvTest::DroppingPeer lost;
  // This handler belongs to the real server and serves the replacement's ping. The first call goes
  // to the bare peer, which never answers it.
  AnswerPings(0);
  Session* session = client->Create(OrvTest::Loopback(lost.Port()));
  CallOutcome outcome;
  Session* replacement = nullptr;
  CallOrReconnect(session, client, OrvTest::Loopback(server->Port()), replacement, outcome).Detach();
  ASSERT_TRUE(lost.AcceptAndClose());
  ASSERT_TRUE(RunUntil([&] { return outcome.done; }));
  EXPECT_EQ(outcome.error, "Rpc Error: OrvModel.C2R_Ping");
  ExpectUsable(session, replacement);
}

TEST_F(TcpSessionTest, ReconnectingFromTheDisposeCallbackGivesAWorkingSession) {
  OrvTest::DroppingPeer lost;
  AnswerPings(0);
  Session* session = client->Create(OrvTest::Loopback(lost.Port()));
  Session* replacement = nullptr;
  const IPEndPoint endpoint = OrvTest::Loopback(server->Port());
  // The callback writes to a local through a reference, so the test must not return before the
  // session is disposed.
  session->AddComponent<SessionCallbackComponent>()->DisposeCallback = [&](Session*) {
    replacement = client->Create(endpoint);
  };
  // A pending call is failed by the same disposal, after the callback.
  C2R_Ping ping;
  CallOutcome pending;
  Await(session->Call(ping), pending).Detach();
  ASSERT_TRUE(lost.AcceptAndClose());
  // The callback runs before the pending call is failed, so once that call is done the replacement
  // has been set.
  ASSERT_TRUE(RunUntil([&] { return pending.done; }));
  EXPECT_EQ(pending.error, "Rpc Error: OrvModel.C2R_Ping");
  ExpectUsable(session, replacement);
}

}  // namespace
