/*
 * Most tests here register an assembly of message types and handler classes, add the opcode table
 * and then the dispatcher to the game scene, and push messages through the dispatcher's Handle.
 * The handlers write one line for each call into a shared static list, which the fixture empties
 * before each of its tests, and refused input shows up in the fixture's log. The order is fixed:
 * module first, then opcode table, then dispatcher, because loading looks up the opcode of each
 * handler's message type. The plain TEST cases at the end check the proxy, the opcode ranges and
 * the message interfaces without a scene.
 */
#include "net/message/AMHandler.h"
#include "net/message/IMessage.h"
#include "net/message/MessageAttribute.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/message/MessageHandlerAttribute.h"
#include "net/message/MessageInfo.h"
#include "net/message/MessageProxy.h"
#include "net/message/NetMessageTypes.h"
#include "net/message/Opcode.h"
#include "net/message/OpcodeHelper.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/message/OuterOpcode.h"

#include "core/EventSystem.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Scene.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace OrvModel;
using OrvModel::LogSeverity;

// What the test handlers saw, in order.
std::vector<std::string>& Calls() {
  // Handlers loaded from the assembly are created by the dispatcher, so a test has no object of
  // its own to ask. A function-local static gives both sides the same list, and it outlives a
  // single test.
  static std::vector<std::string> calls;
  return calls;
}

// Fails on purpose. It is registered ahead of PingHandler, so a dispatcher that let the exception
// escape would never reach the second handler.
class PingHandlerThatThrows : public AMHandler<C2R_Ping> {
 protected:
  void Run(Session*, std::shared_ptr<C2R_Ping> message) override {
    // Recorded before the throw, otherwise the failed call would leave no trace in the list.
    Calls().push_back("first " + std::to_string(message->rpcid()));
    throw Exception("first handler failed");
  }
};

// Serves the same message as the throwing handler; the prefixes "first" and "second" make the
// running order visible in the list.
class PingHandler : public AMHandler<C2R_Ping> {
 protected:
  void Run(Session*, std::shared_ptr<C2R_Ping> message) override {
    Calls().push_back("second " + std::to_string(message->rpcid()));
  }
};

// Marked as a handler but is none.
class NotAHandler : public Object {};

// Serves a type that has no opcode.
class ResponseMessageHandler : public AMHandler<ResponseMessage> {
 protected:
  // No test expects "response": the class is turned down while loading, since ResponseMessage maps
  // to opcode 0.
  void Run(Session*, std::shared_ptr<ResponseMessage>) override { Calls().push_back("response"); }
};

// Marked as a handler but cannot be created (no implementation of Run).
class AbstractPingHandler : public AMHandler<C2R_Ping> {};

// The id comes back in the handlers' text, so Ping(7) is recorded as "first 7" and "second 7".
// Different ids keep two dispatches in one test apart.
MessagePtr Ping(int32_t rpcId) {
  auto ping = std::make_shared<C2R_Ping>();
  ping->set_rpcid(rpcId);
  return ping;
}

class MessagesTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // The list is static and would still hold the calls of the test that ran before.
    Calls().clear();
  }

  // The runtime's message types and the test handlers, then the two components.
  MessageDispatherComponent* AddComponents() {
    // The order of these registrations is part of what is tested: it decides the order of the load
    // errors and of the two ping handlers. The two unusable classes stand before and between the
    // good ones, so loading has to carry on past both.
    Assembly assembly = NetMessageTypes();
    assembly.Register<NotAHandler>(MessageHandlerAttribute());
    assembly.Register<PingHandlerThatThrows>(MessageHandlerAttribute(AppType::Client));
    assembly.Register<ResponseMessageHandler>(MessageHandlerAttribute());
    // Client and Gate differ from each other, yet both ping handlers are expected to load and run.
    assembly.Register<PingHandler>(MessageHandlerAttribute(AppType::Gate));
    RegisterModule(std::move(assembly));
    // Must come before the dispatcher, which asks this table for the opcode of every handler while
    // it is being added.
    Game::Scene()->AddComponent<OpcodeTypeComponent>();
    return Game::Scene()->AddComponent<MessageDispatherComponent>();
  }
};

TEST_F(MessagesTest, OpcodeTableHoldsEveryRuntimeTypeBothWays) {
  RegisterModule(NetMessageTypes());
  auto* table = Game::Scene()->AddComponent<OpcodeTypeComponent>();
  // Each pair is checked in both directions, so a type filed under a wrong opcode fails on lookup
  // by number as well as by type.
  const std::vector<std::pair<uint16_t, const TypeInfo*>> expected{
      {Opcode::FrameMessage, &TypeInfo::Of<FrameMessage>()},
      {Opcode::OneFrameMessage, &TypeInfo::Of<OneFrameMessage>()},
      {OuterOpcode::Actor_Test, &TypeInfo::Of<Actor_Test>()},
      {OuterOpcode::Actor_TestRequest, &TypeInfo::Of<Actor_TestRequest>()},
      {OuterOpcode::Actor_TestResponse, &TypeInfo::Of<Actor_TestResponse>()},
      {OuterOpcode::Actor_TransferRequest, &TypeInfo::Of<Actor_TransferRequest>()},
      {OuterOpcode::Actor_TransferResponse, &TypeInfo::Of<Actor_TransferResponse>()},
      {OuterOpcode::C2G_EnterMap, &TypeInfo::Of<C2G_EnterMap>()},
      {OuterOpcode::G2C_EnterMap, &TypeInfo::Of<G2C_EnterMap>()},
      {OuterOpcode::UnitInfo, &TypeInfo::Of<UnitInfo>()},
      {OuterOpcode::Actor_CreateUnits, &TypeInfo::Of<Actor_CreateUnits>()},
      {OuterOpcode::Frame_ClickMap, &TypeInfo::Of<Frame_ClickMap>()},
      {OuterOpcode::C2M_Reload, &TypeInfo::Of<C2M_Reload>()},
      {OuterOpcode::M2C_Reload, &TypeInfo::Of<M2C_Reload>()},
      {OuterOpcode::C2R_Ping, &TypeInfo::Of<C2R_Ping>()},
      {OuterOpcode::R2C_Ping, &TypeInfo::Of<R2C_Ping>()},
  };
  for (const auto& [opcode, type] : expected) {
    SCOPED_TRACE(type->FullName());
    EXPECT_EQ(table->GetType(opcode), type);
    EXPECT_EQ(table->GetOpcode(type), opcode);
  }
  // The loop above cannot notice extra entries; the count does.
  EXPECT_EQ(table->opcodeTypes.Keys().size(), 16u);
  // Unknown keys give a neutral answer instead of a failure: nullptr for an opcode without a type,
  // 0 for a type without an opcode. Opcode 0 therefore means "none".
  EXPECT_EQ(table->GetType(Opcode::ActorResponse), nullptr);
  EXPECT_EQ(table->GetType(10001), nullptr);
  EXPECT_EQ(table->GetOpcode(&TypeInfo::Of<ResponseMessage>()), 0);
  // By message object, as a session sends.
  EXPECT_EQ(table->GetOpcode(*Ping(1)), OuterOpcode::C2R_Ping);
  EXPECT_EQ(table->GetOpcode(ResponseMessage()), 0);
}

TEST_F(MessagesTest, DuplicatedOpcodeKeepsTheFirstTypeRegistered) {
  Assembly assembly = NetMessageTypes();
  // A second claim on the opcode of C2R_Ping, registered after the runtime's own types. The later
  // type loses in both directions: the opcode still leads to C2R_Ping, and ResponseMessage gets 0
  // rather than a one-way entry.
  assembly.Register(TypeInfo::Of<ResponseMessage>(), {std::make_shared<const MessageAttribute>(OuterOpcode::C2R_Ping)});
  RegisterModule(std::move(assembly));
  auto* table = Game::Scene()->AddComponent<OpcodeTypeComponent>();
  EXPECT_EQ(table->GetType(OuterOpcode::C2R_Ping), &TypeInfo::Of<C2R_Ping>());
  EXPECT_EQ(table->GetOpcode(&TypeInfo::Of<ResponseMessage>()), 0);
  EXPECT_EQ(table->GetOpcode(ResponseMessage()), 0);
}

TEST_F(MessagesTest, LoadingSkipsClassesThatAreNoHandlerOrServeATypeWithoutOpcode) {
  auto* dispatcher = AddComponents();
  // The whole list is compared, so the errors must come in registration order and no further error
  // may appear.
  EXPECT_EQ(log.Texts(LogSeverity::Error),
            (std::vector<std::string>{"message handle NotAHandler 需要继承 IMHandler", "消息opcode为0: ResponseMessage"}));
  // Both ping handlers share one entry, because the map is keyed by opcode and holds a list for
  // each. The assertion stops the test here if loading went wrong.
  ASSERT_EQ(dispatcher->handlers.size(), 1u);
  EXPECT_EQ(dispatcher->handlers.at(OuterOpcode::C2R_Ping).size(), 2u);
}

TEST_F(MessagesTest, HandlerClassThatCannotBeCreatedIsLoggedAndTheOthersStillLoad) {
  Assembly assembly = NetMessageTypes();
  assembly.Register<AbstractPingHandler>(MessageHandlerAttribute());
  assembly.Register<PingHandler>(MessageHandlerAttribute());
  RegisterModule(std::move(assembly));
  Game::Scene()->AddComponent<OpcodeTypeComponent>();
  auto* dispatcher = Game::Scene()->AddComponent<MessageDispatherComponent>();
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "cannot be created"));
  // PingHandler was registered after the abstract class, so its call proves that loading went on
  // past the failure. The null session is fine because these handlers ignore it.
  dispatcher->Handle(nullptr, MessageInfo(OuterOpcode::C2R_Ping, Ping(3)));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"second 3"}));
}

TEST_F(MessagesTest, HandlersRunInRegistrationOrderAndAFailureDoesNotStopTheNext) {
  auto* dispatcher = AddComponents();
  // Loading has already logged two errors; without this the count of one below would be wrong.
  log.Clear();
  dispatcher->Handle(nullptr, MessageInfo(OuterOpcode::C2R_Ping, Ping(7)));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"first 7", "second 7"}));
  const auto errors = log.Texts(LogSeverity::Error);
  // Exactly one error: the exception is logged once, and the second handler adds none. It also
  // guards the index that follows.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("first handler failed"), std::string::npos);
}

TEST_F(MessagesTest, LoadPassDropsHandlersRegisteredByCode) {
  auto* dispatcher = AddComponents();
  const TypeInfo* ping = &TypeInfo::Of<C2R_Ping>();
  // Appended behind the two loaded handlers, hence last in the expected order. The unchecked cast
  // in the action relies on this opcode being dispatched with C2R_Ping objects only.
  dispatcher->RegisterHandler(OuterOpcode::C2R_Ping, MakeRef<MessageProxy>(ping, [](Session* session, const MessagePtr& m) {
    EXPECT_EQ(session, nullptr);
    Calls().push_back("proxy " + std::to_string(static_cast<const C2R_Ping&>(*m).rpcid()));
  }));
  dispatcher->Handle(nullptr, MessageInfo(OuterOpcode::C2R_Ping, Ping(1)));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"first 1", "second 1", "proxy 1"}));

  Calls().clear();
  // Load builds the handler lists again from the marked classes. The proxy has no class behind it
  // and disappears, while the marked handlers must not pile up: two calls are expected, not four.
  Game::EventSystem()->Load();
  dispatcher->Handle(nullptr, MessageInfo(OuterOpcode::C2R_Ping, Ping(2)));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"first 2", "second 2"}));
}

TEST_F(MessagesTest, MessageWithoutHandlersIsLoggedWithItsJsonText) {
  auto* dispatcher = AddComponents();
  log.Clear();
  auto message = std::make_shared<Actor_Test>();
  message->set_actorid(5);
  message->set_info("x");
  dispatcher->Handle(nullptr, MessageInfo(OuterOpcode::Actor_Test, message));
  // The text holds the opcode in decimal and the message as JSON. RpcId was never set but is
  // printed as 0, and ActorId is in quotes because protobuf's JSON form writes 64-bit integers as
  // strings.
  EXPECT_EQ(log.Texts(LogSeverity::Error),
            (std::vector<std::string>{R"(消息没有处理: 101 {"RpcId":0,"ActorId":"5","Info":"x"})"}));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MessagesTest, HandlersAddedWhileDispatchingDoNotInvalidateTheWalk) {
  auto* dispatcher = AddComponents();
  const TypeInfo* ping = &TypeInfo::Of<C2R_Ping>();
  // Leaves the growing handler alone in the list, so every recorded call comes from it or from
  // what it adds.
  dispatcher->handlers.clear();
  // The first handler grows its own list many times over (the storage moves).
  dispatcher->RegisterHandler(OuterOpcode::C2R_Ping, MakeRef<MessageProxy>(ping, [&](Session*, const MessagePtr&) {
    Calls().push_back("grow");
    for (int i = 0; i < 64; ++i) {
      dispatcher->RegisterHandler(OuterOpcode::C2R_Ping,
                                  MakeRef<MessageProxy>(ping, [](Session*, const MessagePtr&) { Calls().push_back("added"); }));
    }
  }));
  dispatcher->Handle(nullptr, MessageInfo(OuterOpcode::C2R_Ping, Ping(1)));
  // One "grow" plus 64 "added": handlers appended during a dispatch still run in that same
  // dispatch. A walk with iterators or references into the list would break when the storage
  // moves.
  ASSERT_EQ(Calls().size(), 65u);
  EXPECT_EQ(Calls().front(), "grow");
  EXPECT_EQ(Calls().back(), "added");
}

TEST_F(MessagesTest, DisposingTheDispatcherFromAHandlerStopsTheWalk) {
  auto* dispatcher = AddComponents();
  // With the loaded handlers gone, the disposing proxy is first and PingHandler second.
  dispatcher->handlers.clear();
  const TypeInfo* ping = &TypeInfo::Of<C2R_Ping>();
  dispatcher->RegisterHandler(OuterOpcode::C2R_Ping, MakeRef<MessageProxy>(ping, [](Session*, const MessagePtr&) {
    Calls().push_back("dispose");
    // Removes the component whose Handle is still on the call stack. After this returns, the walk
    // has to notice and end before it touches the next handler.
    Game::Scene()->RemoveComponent<MessageDispatherComponent>();
  }));
  dispatcher->RegisterHandler(OuterOpcode::C2R_Ping, MakeRef<PingHandler>());
  dispatcher->Handle(nullptr, MessageInfo(OuterOpcode::C2R_Ping, Ping(1)));
  // A missing "second 1" is the proof that the walk stopped. The test does not use the dispatcher
  // pointer after the dispatch.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"dispose"}));
}

TEST_F(MessagesTest, DispatcherNeedsTheOpcodeTableFirst) {
  RegisterModule(NetMessageTypes());
  // Without the table the component is still added and returned; it logs the problem and stays
  // without handlers instead of throwing.
  auto* dispatcher = Game::Scene()->AddComponent<MessageDispatherComponent>();
  EXPECT_TRUE(dispatcher->handlers.empty());
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "needs an OpcodeTypeComponent"));
}

TEST_F(MessagesTest, AMHandlerRefusesAMessageOfAnotherType) {
  PingHandler handler;
  EXPECT_EQ(handler.GetMessageType(), &TypeInfo::Of<C2R_Ping>());
  // Called directly, so the type check is the handler's own and does not depend on the dispatcher.
  // A wrong type and a null message are both logged, with "null" in place of the type name, and
  // Run is not reached.
  handler.Handle(nullptr, std::make_shared<R2C_Ping>());
  handler.Handle(nullptr, nullptr);
  EXPECT_EQ(log.Texts(LogSeverity::Error),
            (std::vector<std::string>{"消息类型转换错误: R2C_Ping to C2R_Ping", "消息类型转换错误: null to C2R_Ping"}));
  EXPECT_TRUE(Calls().empty());
}

TEST(MessageProxyTest, ForwardsToItsActionAndNamesItsType) {
  MessagePtr seen;
  MessageProxy proxy(&TypeInfo::Of<R2C_Ping>(), [&](Session*, const MessagePtr& m) { seen = m; });
  EXPECT_EQ(proxy.GetMessageType(), &TypeInfo::Of<R2C_Ping>());
  const MessagePtr message = std::make_shared<R2C_Ping>();
  proxy.Handle(nullptr, message);
  // Compares the pointers: the action receives the very same message object, not a copy.
  EXPECT_EQ(seen, message);
  // An empty action is refused when the proxy is made, not at the first message.
  EXPECT_THROW(MessageProxy(&TypeInfo::Of<R2C_Ping>(), nullptr), ArgumentException);
}

TEST(OpcodeHelperTest, ClassifiesOpcodes) {
  // The samples sit on both sides of the step between 1000 and 1001. Among the small opcodes 1 is
  // logged while 0 and 2 are not.
  const std::vector<std::pair<uint16_t, bool>> debugLog{{0, false}, {1, true}, {2, false}, {1000, false}, {1001, true}, {65535, true}};
  for (const auto& [opcode, expected] : debugLog) EXPECT_EQ(OpcodeHelper::IsNeedDebugLogMessage(opcode), expected) << opcode;
  // Here the step lies between 10000 and 10001, with the largest 16-bit value as the upper end.
  const std::vector<std::pair<uint16_t, bool>> hotfix{{1, false}, {10000, false}, {10001, true}, {65535, true}};
  for (const auto& [opcode, expected] : hotfix) EXPECT_EQ(OpcodeHelper::IsClientHotfixMessage(opcode), expected) << opcode;
}

TEST(MessageInterfacesTest, InterfacesFollowTheDescriptorOptionAndWhatItExtends) {
  using I = MessageInterface;
  struct Case {
    std::shared_ptr<IMessage> message;
    std::vector<I> implemented;
  };
  // Every message is asked about all eight kinds, so an interface too many fails just like one
  // that is missing.
  const std::vector<I> all{I::IMessage, I::IRequest, I::IResponse, I::IActorMessage, I::IActorRequest,
                           I::IActorResponse, I::IFrameMessage, I::IFightMessage};
  // An interface brings along what it extends: Actor_TestRequest counts as IActorRequest and
  // therefore also as IActorMessage, IRequest and IMessage. UnitInfo has nothing beyond IMessage.
  const std::vector<Case> cases{
      {std::make_shared<C2R_Ping>(), {I::IMessage, I::IRequest}},
      {std::make_shared<R2C_Ping>(), {I::IMessage, I::IResponse}},
      {std::make_shared<Actor_Test>(), {I::IMessage, I::IRequest, I::IActorMessage}},
      {std::make_shared<Actor_TestRequest>(), {I::IMessage, I::IRequest, I::IActorMessage, I::IActorRequest}},
      {std::make_shared<Actor_TestResponse>(), {I::IMessage, I::IResponse, I::IActorResponse}},
      {std::make_shared<Frame_ClickMap>(), {I::IMessage, I::IFrameMessage}},
      {std::make_shared<UnitInfo>(), {I::IMessage}},
      {std::make_shared<ResponseMessage>(), {I::IMessage, I::IResponse}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message->GetDescriptor()->name());
    for (I kind : all) {
      const bool expected = std::find(c.implemented.begin(), c.implemented.end(), kind) != c.implemented.end();
      EXPECT_EQ(MessageInterfaces::Is(*c.message, kind), expected) << static_cast<int>(kind);
    }
  }
  EXPECT_TRUE(MessageInterfaces::IsResponse(G2C_EnterMap()));
  EXPECT_FALSE(MessageInterfaces::IsRequest(G2C_EnterMap()));
}

TEST(MessageInterfacesTest, PropertiesAreReadAndWrittenByFieldNumber) {
  G2C_EnterMap response;
  // Written through the generic setters and read first with the generated accessors, so a setter
  // and getter that agreed on a wrong field would still be caught.
  MessageInterfaces::SetRpcId(response, -9);
  MessageInterfaces::SetError(response, 2001);
  MessageInterfaces::SetMessage(response, "失败");
  EXPECT_EQ(response.rpcid(), -9);
  EXPECT_EQ(response.error(), 2001);
  EXPECT_EQ(response.message(), "失败");
  EXPECT_EQ(MessageInterfaces::GetRpcId(response), -9);
  EXPECT_EQ(MessageInterfaces::GetError(response), 2001);
  EXPECT_EQ(MessageInterfaces::GetMessage(response), "失败");

  Frame_ClickMap click;
  // The lowest 64-bit value would be damaged by any detour through a 32-bit integer.
  MessageInterfaces::SetActorId(click, INT64_MIN);
  MessageInterfaces::SetId(click, 77);
  EXPECT_EQ(click.actorid(), INT64_MIN);
  EXPECT_EQ(MessageInterfaces::GetActorId(click), INT64_MIN);
  EXPECT_EQ(MessageInterfaces::GetId(click), 77);

  // A type without the field reads 0 and ignores writes.
  UnitInfo unit;
  unit.set_unitid(3);
  MessageInterfaces::SetRpcId(unit, 5);
  MessageInterfaces::SetMessage(unit, "x");
  EXPECT_EQ(MessageInterfaces::GetRpcId(unit), 0);
  EXPECT_EQ(MessageInterfaces::GetMessage(unit), "");
  EXPECT_EQ(unit.ByteSizeLong(), 2u);  // still only UnitId
  // C2R_Ping is a request and carries no Error, so the getter falls back to 0.
  EXPECT_EQ(MessageInterfaces::GetError(C2R_Ping()), 0);
}

}  // namespace
