/*
 * Exercises the network component over loopback connections: which service a protocol value gives,
 * what a failed listener reports and who disposes a session. AddServer and AddClient supply the
 * two ends. Create returns a session at once, so a test that looks at the server's side first
 * drives the loop with RunUntil.
 */
#include "net/NetTestSupport.h"

#include "net/client/NetOuterComponent.h"
#include "net/session/SessionCallbackComponent.h"
#include "net/client/SessionComponent.h"

namespace {

using namespace OrvModel;

class NetworkComponentTest : public OrvTest::NetFixture {};

TEST_F(NetworkComponentTest, KcpGivesAKServiceInBothFormsAndOtherValuesAreRefused) {
  auto* client = AddClient(NetworkProtocol::KCP);
  auto* service = dynamic_cast<KService*>(client->Service());
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(service->IsListening());
  auto* server = AddServer(NetworkProtocol::KCP);
  auto* listening = dynamic_cast<KService*>(server->Service());
  ASSERT_NE(listening, nullptr);
  EXPECT_TRUE(listening->IsListening());
  EXPECT_NE(listening->LocalEndPoint().Port, 0);
  EXPECT_THROW(client->Awake(static_cast<NetworkProtocol>(7)), ArgumentException);
}

TEST_F(NetworkComponentTest, AListeningFailureNamesTheEndpointWithTheCauseInside) {
  auto* first = AddServer();
  const IPEndPoint taken = OrvTest::Loopback(first->Port());
  auto* client = AddClient();
  try {
    // Passing an endpoint asks for the listening form. The outer message is just that endpoint, so
    // the reason for the failure has to be taken from InnerException.
    client->Awake(NetworkProtocol::TCP, taken);
    FAIL() << "a second listener on the same port must fail";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), taken.ToString());
    EXPECT_NE(e.InnerException(), nullptr);
  }
}

TEST_F(NetworkComponentTest, NetOuterComponentConnectsWithThePackerAndClientDispatcher) {
  auto* server = AddServer();
  auto* net = Game::Scene()->AddComponent<NetOuterComponent>();
  ASSERT_NE(net->MessagePacker, nullptr);
  ASSERT_NE(net->MessageDispatcher, nullptr);
  Session* session = net->Create(OrvTest::Loopback(server->Port()));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(net->Get(session->Id), session);
  EXPECT_EQ(session->ChannelType(), ChannelType::Connect);
  EXPECT_EQ(session->RemoteAddress(), OrvTest::Loopback(server->Port()));
  ASSERT_TRUE(RunUntil([&] { return server->Sessions().size() == 1; }));
  EXPECT_EQ(server->Sessions().front()->ChannelType(), ChannelType::Accept);
  // Removing by id also disposes the session, so the pointer may not be used as a live session
  // afterwards.
  net->Remove(session->Id);
  EXPECT_TRUE(session->IsDisposed());
  EXPECT_EQ(net->Get(session->Id), nullptr);
}

TEST_F(NetworkComponentTest, SessionComponentOwnsTheSessionItHolds) {
  auto* server = AddServer();
  auto* client = AddClient();
  auto* holder = Game::Scene()->AddComponent<SessionComponent>();
  EXPECT_EQ(SessionComponent::Instance, holder);
  Session* first = client->Create(OrvTest::Loopback(server->Port()));
  Session* second = client->Create(OrvTest::Loopback(server->Port()));
  int disposedFirst = 0;
  first->AddComponent<SessionCallbackComponent>()->DisposeCallback = [&](Session*) { ++disposedFirst; };
  holder->SetSession(first);
  holder->SetSession(first);  // setting the same session again disposes it too
  EXPECT_EQ(disposedFirst, 1);
  EXPECT_TRUE(first->IsDisposed());
  // The holder still returns the session it has just disposed, so a non-null Session() does not
  // prove that the session is open.
  EXPECT_EQ(holder->Session(), first);
  holder->SetSession(second);
  EXPECT_EQ(holder->Session(), second);
  // Removing the holder disposes the session it holds at that moment and clears the static
  // Instance.
  Game::Scene()->RemoveComponent<SessionComponent>();
  EXPECT_TRUE(second->IsDisposed());
  EXPECT_EQ(SessionComponent::Instance, nullptr);
}

}  // namespace
