/*
 * Drives a UI form end to end: looking up its child objects, swapping its button handlers,
 * releasing and rebuilding its on-screen object, and guarding its network calls. The first three
 * tests work on an in-process form shown through the manager. The last one runs a real server
 * process on loopback and sends calls through a session held by the root scene. There a detached
 * coroutine writes each result into a local record, which the test polls while frames run, and a
 * manual clock decides when the lock after a failed call ends.
 */
#include "net/ServerProcess.h"
#include "ui/UiFixture.h"

#include "core/ActionHelper.h"
#include "net/client/ClientFrameComponent.h"
#include "net/client/NetOuterComponent.h"
#include "net/client/SessionComponent.h"
#include "net/message/MessageDispatherComponent.h"
#include "net/message/OpcodeTypeComponent.h"
#include "net/message/OuterMessage.pb.h"
#include "net/session/Session.h"
#include "support/ManualClock.h"
#include "ui/XuiHelper.h"

using namespace OrvModel;

namespace OrvTest {
namespace {

class BaseUIFormsTest : public UiFixture {
 protected:
  // The manager hands back a base-class reference, and the downcast is unchecked, so the form
  // shown here has to derive from JournalForm. The manager's temporary reference lives to the end
  // of the full expression and so holds the form until the new one is built.
  Ref<JournalForm> ShowNormal() {
    return Ref<JournalForm>(static_cast<JournalForm*>(manager->ShowUIForms(TypeInfo::Of<NormalForm>()).get()));
  }
};

TEST_F(BaseUIFormsTest, GetGObjSearchesDirectChildrenFirstThenEachSubtreeInOrder) {
  auto form = ShowNormal();
  // "btnOk" is a direct child and a grandchild (inside "box"): the direct child wins.
  EXPECT_EQ(form->GetGObj("btnOk")->asButton()->title(), "OK");
  // "deep" exists in "box" and in "box2": the first subtree in child order wins.
  EXPECT_EQ(form->GetGObj("deep")->parent()->name(), "box");
  // The static helper and the form's own method have to agree. They differ in reporting: of the
  // two failed lookups below, only the form's leaves an error, so a null root is a quiet null
  // result.
  EXPECT_EQ(XuiHelper::GetGObj(form->GComponent(), "deep"), form->GetGObj("deep"));
  EXPECT_EQ(form->GetGObj("nowhere"), nullptr);
  EXPECT_EQ(XuiHelper::GetGObj(nullptr, "deep"), nullptr);
  EXPECT_EQ(log.Texts(LogSeverity::Error), std::vector<std::string>{"can not found the gobj: nowhere"});
}

// Three clicks must give exactly three entries. Had a registration kept the earlier handler, the
// second click would record "added" again beside "by name".
TEST_F(BaseUIFormsTest, RegisterBtnEventReplacesEveryHandler) {
  auto form = ShowNormal();
  auto button = form->GetGObj("btnOk");
  std::vector<std::string> clicks;
  ActionHelper::Add(button->onClick(), [&] { clicks.push_back("added"); });
  button->FireClick();
  form->RegisterBtnEvent("btnOk", std::function<void()>([&] { clicks.push_back("by name"); }));
  button->FireClick();
  form->RegisterBtnEvent(button, std::function<void(XUI::EventContext&)>([&](XUI::EventContext& context) {
    clicks.push_back(context.sender() == button.get() ? "with context" : "wrong sender");
  }));
  button->FireClick();
  EXPECT_EQ(clicks, (std::vector<std::string>{"added", "by name", "with context"}));
  // A failed registration by name logs twice, first from the lookup and then from the
  // registration. A null object skips the lookup and logs once, without a name, which makes three
  // entries in all.
  form->RegisterBtnEvent("missing", std::function<void()>([] {}));
  form->RegisterBtnEvent(std::shared_ptr<XUI::UIObject>(), std::function<void()>([] {}));
  EXPECT_EQ(log.Texts(LogSeverity::Error),
            (std::vector<std::string>{"can not found the gobj: missing", "RegisterBtnEvent Fail! btn name is: missing",
                                      "RegisterBtnEvent Fail!"}));
}

TEST_F(BaseUIFormsTest, HidingAFormOffScreenDoesNothingAndAFrozenOneIsReleased) {
  auto form = ShowNormal();
  const auto object = form->GObject;
  object->RemoveFromParent();
  form->Hiding();
  EXPECT_FALSE(object->isDisposed()) << "no parent: left unchanged";
  // Hiding acts only on an object that has a parent, so the object goes back on the root first.
  // Freezing leaves it there, which is why the next Hiding can release it.
  XUI::UIRoot::Instance()->AddChild(object);
  form->Freeze();
  form->Hiding();
  EXPECT_TRUE(object->isDisposed());
  form->ReDisplay();  // released: rebuilt and shown, the old object untouched
  EXPECT_NE(form->GObject, object);
  EXPECT_TRUE(form->GObject->onStage());
}

// What one awaited call left behind. A null response with an empty error means the call was
// refused, and a failed call fills the error.
struct Outcome {
  bool done = false;
  MessagePtr response;
  std::string error;
};

// Turns a call's result or exception into plain fields, so a detached coroutine lets no
// std::exception escape. The outcome is written through a pointer and must outlive the coroutine,
// so each caller waits for done before its local goes away.
Task<> Await(Task<MessagePtr> call, Outcome* outcome) {
  try {
    outcome->response = co_await call;
  } catch (const std::exception& e) {
    outcome->error = e.what();
  }
  // Set last and on both paths: whoever sees it true can read the other fields, and a failed call
  // ends the wait as well.
  outcome->done = true;
}

TEST_F(BaseUIFormsTest, CallRPCGuardsOneCallAtATimeAndLocksOutForTwelveSecondsAfterAFailure) {
  // Port 0 lets the system pick a free port, so the number has to be read from the server's
  // output. The error option supplies the failure that the C2G_EnterMap call below runs into.
  ServerProcess server(ORV_SERVER_PATH, {"--port", "0", "--http-port", "0", "--content", ORV_DEMO_CONTENT_DIR, "--error", "C2G_EnterMap=2001"});
  const std::string announced = server.WaitFor(std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
  // With no announcement the port becomes -1 and the assertion stops the test before the value is
  // narrowed to 16 bits.
  const int port = announced.empty() ? -1 : std::stoi(announced);
  ASSERT_GT(port, 0);
  ManualClock clock(1'700'000'000'000);
  Scene* scene = Game::Scene();
  scene->AddComponent<OpcodeTypeComponent>();
  scene->AddComponent<MessageDispatherComponent>();
  scene->AddComponent<ClientFrameComponent>();
  auto* net = scene->AddComponent<NetOuterComponent>();
  Session* session = net->Create(IPEndPoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port)));
  ASSERT_NE(session, nullptr);
  scene->AddComponent<SessionComponent>()->SetSession(session);
  auto form = ShowNormal();

  C2R_Ping ping;
  Outcome first;
  Outcome refused;
  Await(form->CallRPC(ping), &first).Detach();
  // Read after the first call has gone out, so a later change could come only from the second one.
  const int32_t rpcIds = Session::RpcId;
  Await(form->CallRPC(ping), &refused).Detach();
  EXPECT_TRUE(refused.done) << "a second call while one is out completes at once";
  EXPECT_EQ(refused.response, nullptr);
  EXPECT_EQ(Session::RpcId, rpcIds) << "and sends nothing (no RPC id was taken)";
  ASSERT_TRUE(RunUntil([&] { return first.done; }));
  ASSERT_NE(std::dynamic_pointer_cast<R2C_Ping>(first.response), nullptr) << first.error;
  EXPECT_FALSE(form->HaveSendRPC);
  Outcome next;
  Await(form->CallRPC(ping), &next).Detach();
  ASSERT_TRUE(RunUntil([&] { return next.done; }));
  EXPECT_NE(next.response, nullptr) << "after the response, calls go out normally";

  C2G_EnterMap enter;
  Outcome failed;
  Await(form->CallRPC(enter), &failed).Detach();
  ASSERT_TRUE(RunUntil([&] { return failed.done; }));
  EXPECT_EQ(failed.error, "Rpc Error: OrvModel.C2G_EnterMap");
  // A success clears this flag at once, as checked above. After a failure it stays set until the
  // watchdog clears it.
  EXPECT_TRUE(form->HaveSendRPC);
  // The watchdog's two waits: 2,000 ms, then 10,000 ms more, on the manual clock.
  clock.Advance(2000);
  // The frame between the two advances lets the first wait end and the second begin at 2,000 ms.
  // One jump over both would start the second wait late and shift the end of the lock.
  Frame();
  clock.Advance(9999);
  Frame();
  Outcome locked;
  const int32_t before = Session::RpcId;
  Await(form->CallRPC(ping), &locked).Detach();
  EXPECT_EQ(Session::RpcId, before);
  EXPECT_TRUE(locked.done);
  EXPECT_EQ(locked.response, nullptr) << "11.999 s after the failed call it is still refused";
  // 2,000 + 9,999 + 1 = 12,000 ms: the last millisecond completes the second wait, and the frame
  // after it runs the watchdog's final step.
  clock.Advance(1);
  Frame();
  EXPECT_FALSE(form->HaveSendRPC);
  Outcome accepted;
  Await(form->CallRPC(ping), &accepted).Detach();
  ASSERT_TRUE(RunUntil([&] { return accepted.done; }));
  EXPECT_NE(std::dynamic_pointer_cast<R2C_Ping>(accepted.response), nullptr) << accepted.error;
}

}  // namespace
}  // namespace OrvTest
