/*
 * Checks that SessionComponent, the holder of the game's current session, can be given a new
 * session after the old one was lost. The test lets a peer drop the first session, puts a second
 * one into the holder, and sends a ping through the holder to show that the replacement still
 * works.
 */
#include "net/NetTestSupport.h"

#include "net/client/SessionComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"

namespace {

using namespace OrvModel;

class SessionComponentTest : public OrvTest::NetFixture {};

TEST_F(SessionComponentTest, ReplacingASessionThePeerClosedKeepsTheNewOneOpen) {
  auto* server = AddServer();
  auto* client = AddClient();
  server->Recorder()->onPacket = [](OrvTest::Received& request) {
    if (request.opcode != OuterOpcode::C2R_Ping) return;
    R2C_Ping response;
    // The response must carry the request's rpc id, which is how the waiting call is found.
    response.set_rpcid(MessageInterfaces::GetRpcId(*request.message));
    response.set_error(0);
    response.set_message("");
    request.session->Reply(response);
  };
  auto* holder = Game::Scene()->AddComponent<SessionComponent>();
  const IPEndPoint endpoint = OrvTest::Loopback(server->Port());

  // The first server goes away (a bare peer: only client sessions are ever recycled).
  OrvTest::DroppingPeer lost;
  Session* first = client->Create(OrvTest::Loopback(lost.Port()));
  holder->SetSession(first);
  ASSERT_TRUE(lost.AcceptAndClose());
  // The first session has to be disposed while the holder still refers to it; that is the state
  // the setter is tested in.
  ASSERT_TRUE(RunUntil([&] { return first->IsDisposed(); }));

  // The game sees the loss and reconnects through the holder.
  Session* second = client->Create(endpoint);
  holder->SetSession(second);
  EXPECT_EQ(holder->Session(), second);
  ASSERT_FALSE(second->IsDisposed()) << "the setter disposed the replacement instead of the lost session";

  C2R_Ping ping;
  bool answered = false;
  // Everything is passed as a parameter because the lambda object is gone once this statement
  // ends, while the coroutine may still be suspended. `ping` and `answered` are locals of the test
  // and outlive the wait below.
  [](Session* session, C2R_Ping& request, bool& done) -> Task<> {
    MessagePtr response = co_await session->Call(request);
    done = std::dynamic_pointer_cast<R2C_Ping>(response) != nullptr;
  }(holder->Session(), ping, answered)
                                             .Detach();
  EXPECT_TRUE(RunUntil([&] { return answered; }));
}

}  // namespace
