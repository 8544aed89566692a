// The bindings of the UI toolkit, forms, scene components, behaviour trees and bridges, used from
// module code: disposed objects are errors, module callbacks reach the toolkit, a module form
// shows and closes, a tree runs, and a rewarded ad's answer reaches a module handler.

#include "hotfix/HotfixTestSupport.h"

#include "behavior/BehaviorTreeComponent.h"
#include "bridges/BridgeTypes.h"
#include "bridges/FakeNativeSide.h"
#include "content/ResourcesComponent.h"
#include "core/Scene.h"
#include "orv/Model.h"
#include "platform/engine/content/UiPackageAsset.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/host/NativeBridge.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/tween/Tween.h"
#include "platform/xui/Package.h"
#include "platform/xui/UIRoot.h"
#include "support/FrameworkFixture.h"
#include "ui/LoadingCanvasController.h"
#include "ui/UIManagerComponent.h"

#include <gtest/gtest.h>

namespace {

using namespace OrvModel;
using OrvTest::Global;
using OrvTest::RunStatic;
using OrvTest::RunText;
using OrvTest::TestModule;

// A package with a panel (a text, a list of rows and a transition), the row item, and the wait pane
// the busy indicator shows.
const char* kPackage = R"({"format": 1, "id": "pk7test1", "name": "Test", "items": [
  {"id": "row00001", "name": "Row", "type": "component", "width": 100, "height": 20,
   "children": [{"type": "text", "name": "title", "width": 100, "height": 20}]},
  {"id": "panel001", "name": "Panel", "type": "component", "width": 400, "height": 300,
   "transitions": [{"name": "fadeIn", "duration": 0.3}],
   "children": [
     {"type": "text", "name": "label", "width": 400, "height": 40, "text": "before"},
     {"type": "list", "name": "rows", "y": 50, "width": 400, "height": 200, "defaultItem": "ui://pk7test1row00001"}]}]})";
const char* kCommon = R"({"format": 1, "id": "tsyxh69n", "name": "Common", "items": [
  {"id": "l30k59j", "name": "WaitPane", "type": "component", "width": 100, "height": 100}]})";

// Registers a package from JSON text instead of a content file: the loader ignores what it is
// asked for and returns an asset made from the description. The name is captured by value because
// the loader may be kept after this call. Only the pointer to the description is captured, so the
// text has to outlive the package, as the string constants above do.
void AddPackage(const std::string& name, const char* description) {
  XUI::Package::AddPackage(name, [name, description](const std::string&, const std::string&, XUI::ResourceKind,
                                                     XUI::DestroyMethod& method) -> std::shared_ptr<Engine::EngineObject> {
    method = XUI::DestroyMethod::Unload;
    return std::make_shared<Engine::UiPackageAsset>(name + "_fui", description);
  });
}

// Gives each test a registered model, two UI packages and a reset host. The domain is left to the
// test, because some tests must add module files, components or scene objects before loading it.
class BindingAreasTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // Host settings and recorded bridge calls are static, so they are cleared here as well as in
    // TearDown, whatever ran before.
    Engine::Host::Reset();
    Engine::NativeBridge::ClearCalls();
    RegisterModel();
    AddPackage("Test", kPackage);
    AddPackage("Common", kCommon);
  }
  void TearDown() override {
    FakeNativeSide::Uninstall();
    // These objects are found by name in the static scene. Most tests create none of them, and
    // then Find returns null and there is nothing to destroy.
    for (const char* name : {"Loading", "adController", "umengController", "exitController", "loginController",
                             "rateController", "moregameController"}) {
      if (auto* object = Engine::SceneObject::Find(name)) Engine::SceneObject::Destroy(object);
    }
    // The domain goes before the base fixture, so that Lua's hold on runtime objects ends while
    // the framework still stands. Tweens, packages and the UI root are static and would otherwise
    // carry over into the next test.
    domain.reset();
    FrameworkFixture::TearDown();
    Tween::Manager::KillAll();
    XUI::Package::RemoveAllPackages();
    XUI::UIRoot::Reset();
    Engine::NativeBridge::ClearCalls();
    Engine::Host::Reset();
  }
  // Null until the test loads a module.
  std::shared_ptr<AppDomain> domain;
};

// The first script uses a live panel, the second the same handles after Dispose. Results and
// handles are Lua globals, because Global reads them from C++ and the second script still needs
// panel, rows and fade.
TEST_F(BindingAreasTest, ModuleCallbacksReachTheToolkitAndDisposedObjectsAreErrors) {
  domain = TestModule::WithStart("").Load();
  RunText(domain, R"lua(
    panel = UIPackage.CreateObject("Test", "Panel")
    rows = panel:GetChild("rows")
    kinds = panel.Kind .. "/" .. panel:GetChild("label").Kind .. "/" .. rows.Kind
    rows.ItemRenderer = function(index, item) item:GetChild("title").Text = "row " .. index end
    rows:SetNumItems(3)
    titles = rows:GetChildAt(0):GetChild("title").Text .. ", " .. rows:GetChildAt(2):GetChild("title").Text

    -- Listeners in order; one that stops propagation keeps the later ones from running.
    order = ""
    panel:AddClickListenerWithContext(function(context)
      order = order .. "first(" .. context.Sender.Name .. ")"
      context:StopPropagation()
    end)
    panel:AddClickListener(function() order = order .. "second" end)
    panel:FireClick()

    completed = false
    fade = panel:GetTransition("fadeIn")
    fade:Play(function() completed = true end)
  )lua");
  EXPECT_EQ(Global(domain, "kinds"), "component/text/list");
  // The renderer's index and GetChildAt both count from zero, so three items are titled row 0 to
  // row 2.
  EXPECT_EQ(Global(domain, "titles"), "row 0, row 2");
  EXPECT_EQ(Global(domain, "order"), "first(Panel)");
  // Play only starts the 0.3 second transition. The callback runs when the tween manager is
  // advanced, and one step of 0.5 seconds passes the end.
  EXPECT_EQ(Global(domain, "completed"), "false");
  Tween::Manager::Update(0.5f);
  EXPECT_EQ(Global(domain, "completed"), "true");

  // Disposing the panel takes its children and transitions with it, so label, rows and fade turn
  // into dead handles without being disposed themselves. A repeated Dispose is allowed and
  // IsDisposed still answers; the other uses raise Lua errors, which pcall turns into text for the
  // checks below.
  RunText(domain, R"lua(
    local label = panel:GetChild("label")
    panel:Dispose()
    disposed = panel:IsDisposed()
    twice = pcall(function() panel:Dispose() end)
    _, nameError = pcall(function() return panel.Name end)
    _, childError = pcall(function() return label.Text end)
    _, transitionError = pcall(function() fade:Play() end)
    _, signatureError = pcall(function() rows.ItemRenderer = function() end end)
  )lua");
  EXPECT_EQ(Global(domain, "disposed"), "true");
  EXPECT_EQ(Global(domain, "twice"), "true");
  EXPECT_NE(Global(domain, "nameError").find("the UI component 'Panel' was disposed"), std::string::npos) << Global(domain, "nameError");
  EXPECT_NE(Global(domain, "childError").find("was disposed"), std::string::npos) << Global(domain, "childError");
  EXPECT_NE(Global(domain, "transitionError").find("belongs to a disposed component"), std::string::npos)
      << Global(domain, "transitionError");
  EXPECT_NE(Global(domain, "signatureError").find("was disposed"), std::string::npos) << Global(domain, "signatureError");
}

// The form's logic is a Lua module table whose functions receive the form as an argument.
// RegisterForm ties the module name to a package component, AddUI builds and shows the form, GetUI
// finds it while it is open, and Close takes it away again.
TEST_F(BindingAreasTest, AModuleFormShowsCallsBackAndCloses) {
  Game::Scene()->AddComponent<UIManagerComponent>();
  TestModule module = TestModule::WithStart("");
  // The path gives the module name: Game/Hello.lua is Game.Hello to require and to RegisterForm.
  module.Lua("Game/Hello.lua", R"lua(
    local Hello = { built = 0 }
    function Hello.InitUI(form)
      Hello.built = Hello.built + 1
      form:GetGObj("label").Text = "hello " .. Hello.built
      form:RegisterBtnEvent("label", function() Hello.clicked = form.cmpName end)
    end
    function Hello.OnDisplay(form) Hello.displayed = true end
    return Hello
  )lua");
  domain = module.Load();
  RunText(domain, R"lua(
    SUIManager.RegisterForm("Game.Hello", { pakName = "Test", cmpName = "Panel", FullScreen = false })
    form = SUIManager.AddUI("Game.Hello")
    shown = SUIManager.GetUI("Game.Hello") == form
    form:GetGObj("label"):FireClick()
    local Hello = require("Game.Hello")
    text = form:GetGObj("label").Text
    clicked, displayed = Hello.clicked, Hello.displayed
    form:Close()
    closed = SUIManager.GetUI("Game.Hello") == nil
    _, unknown = pcall(function() SUIManager.RegisterForm("Game.Nothing", { pakName = "Test", cmpName = "Panel" }) end)
    _, badMode = pcall(function() SUIManager.RegisterForm("Game.Hello", { pakName = "Test", cmpName = "Panel", UIForms_ShowMode = "Sideways" }) end)
  )lua");
  EXPECT_EQ(Global(domain, "shown"), "true");
  // The text ends in the build counter, so "hello 1" shows that InitUI had run exactly once.
  EXPECT_EQ(Global(domain, "text"), "hello 1");
  // The click handler closes over the form and reads cmpName, the component name given at
  // registration.
  EXPECT_EQ(Global(domain, "clicked"), "Panel");
  EXPECT_EQ(Global(domain, "displayed"), "true");
  EXPECT_EQ(Global(domain, "closed"), "true");
  // The native manager has to agree with Lua that no form is left open.
  EXPECT_EQ(UIManagerComponent::Instance->GetDicCurrentShowUIFormsCount(), 0);
  // A missing module or an unknown show mode is refused at registration, before anything tries to
  // display the form.
  EXPECT_NE(Global(domain, "unknown").find("no module type Game.Nothing"), std::string::npos) << Global(domain, "unknown");
  EXPECT_NE(Global(domain, "badMode").find("Sideways"), std::string::npos) << Global(domain, "badMode");
}

TEST_F(BindingAreasTest, SceneComponentsAndFixedPointVectors) {
  domain = TestModule::WithStart("").Load();
  RunText(domain, R"lua(
    local scene = Scene.new()
    numeric = scene:AddComponent(NumericComponent)
    numeric:Set(NumericType.SpeedBase, 500)
    numeric:Set(NumericType.SpeedAdd, 100)
    speed = numeric:GetAsInt(NumericType.Speed)
    numeric:Dispose()
    _, disposedError = pcall(function() return numeric:GetAsInt(NumericType.Speed) end)
    local v = VInt3.new(1, 2, 3):Add(VInt3.new(10, 10, 10))
    sum = v.x .. "," .. v.y .. "," .. v.z
    metres = VInt3.FromVector(1.5, 0, -2).x
    _, range = pcall(function() return VInt3.new(1 << 40, 0, 0) end)
  )lua");
  // Speed is never set directly; it is worked out from its parts, 500 base plus 100 added.
  EXPECT_EQ(Global(domain, "speed"), "600");
  EXPECT_NE(Global(domain, "disposedError").find("the NumericComponent was disposed"), std::string::npos)
      << Global(domain, "disposedError");
  EXPECT_EQ(Global(domain, "sum"), "11,12,13");
  // FromVector scales by 1000 into integers, so 1.5 becomes 1500.
  EXPECT_EQ(Global(domain, "metres"), "1500");
  // 1 << 40 fits Lua's 64-bit integer but not a 32-bit component. Cutting it down would silently
  // give 0, so it has to be an error.
  EXPECT_NE(Global(domain, "range").find("out of the 32-bit range"), std::string::npos) << Global(domain, "range");
}

TEST_F(BindingAreasTest, ATreeFromTheDemoContentRunsFromLua) {
  // Has to follow the Host::Reset in SetUp and come before the script loads AI.bndl from the demo
  // content.
  Engine::Host::SetContentFolder(ORV_DEMO_CONTENT_DIR);
  Game::Scene()->AddComponent<ResourcesComponent>();
  domain = TestModule::WithStart("").Load();
  RunText(domain, R"lua(
    local trees = Game.Scene:AddComponent(BehaviorTreeComponent)
    local resources = Game.Scene:GetComponent(ResourcesComponent)
    resources:LoadBundle("AI.bndl")
    local tree = trees:CreateTree(Game.Scene, 7, resources:GetAsset("AI.bndl", "DemoTree"))
    local env = BTEnv.new()
    env:Set("BTSource", "test")
    result = tree:Run(env)
    path = table.concat(tree:PathList(), ",")
    stored = table.concat(env:Get("NodePath"), ",")
    description, owner = tree.Description, tree.Id
    same = trees:CreateTree(Game.Scene, 8, resources:GetAsset("AI.bndl", "DemoTree")) == tree
    _, wrongAsset = pcall(function() trees:CreateTree(Game.Scene, 1, Game.Scene) end)
  )lua");
  EXPECT_EQ(Global(domain, "result"), "true");
  // The route is kept twice, in the tree's PathList and in the environment under NodePath, and the
  // two must agree.
  EXPECT_EQ(Global(domain, "path"), "1,2,3,4");
  EXPECT_EQ(Global(domain, "stored"), "1,2,3,4");
  EXPECT_EQ(Global(domain, "description"), "演示树");
  // Id is the number passed to CreateTree, read before the second call passes 8. That second call
  // returns the same tree although its number differs.
  EXPECT_EQ(Global(domain, "owner"), "7");
  EXPECT_EQ(Global(domain, "same"), "true");  // cached per template
  // A scene is a live runtime object but not an asset, so the argument's type is checked and not
  // just its presence.
  EXPECT_NE(Global(domain, "wrongAsset").find("Asset expected"), std::string::npos) << Global(domain, "wrongAsset");
}

// Follows a request from Lua to the native side and back. The request puts up the loading canvas,
// the fake side queues its answer, DeliverMessages hands that to adController, and the
// GuanggaoCallback event carries true or false to the module's handler while the canvas goes away.
TEST_F(BindingAreasTest, ARewardedAdAnswerReachesTheModuleHandler) {
  // The scripts below answer request_android_video, so the request has to be made as on Android.
  Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
  Engine::SceneObject::Create("Loading")->AddComponent<LoadingCanvasController>();
  CreateBridgeObjects();
  domain = TestModule::WithStart("").Load();
  RunText(domain, R"lua(
    answers = {}
    Game.EventSystem:RegisterEvent("GuanggaoCallback", EventProxy.new(function(args) table.insert(answers, tostring(args[1])) end))
  )lua");
  // The scripted native side answers the first request as watched, the second as broken off.
  const struct {
    // Maps a native request to the object and method that its answer is sent to.
    const char* script;
    // The answers of all rounds so far, since the Lua list is not emptied between them.
    const char* answers;
  } cases[] = {
      {R"({"request_android_video": "adController.callback_jili"})", "true"},
      {R"({"request_android_video": "adController.callbackfailed_jili"})", "true,false"},
  };
  for (const auto& c : cases) {
    FakeNativeSide::InstallJson(c.script);
    RunText(domain, "adController.request_jili()\nbusy = LoadingCanvasController.IsShowing()");
    // The answer is only queued at this point, so the indicator must still be up.
    EXPECT_EQ(Global(domain, "busy"), "true");
    Engine::NativeBridge::DeliverMessages();  // the next frame
    RunText(domain, "joined = table.concat(answers, ',')\nbusy = LoadingCanvasController.IsShowing()");
    EXPECT_EQ(Global(domain, "joined"), c.answers);
    EXPECT_EQ(Global(domain, "busy"), "false");
  }

  // The Lua table adController outlives its scene object. Calls through it must then raise an
  // error rather than reach a destroyed controller, while IsAwake still answers.
  Engine::SceneObject::Destroy(Engine::SceneObject::Find("adController"));
  RunText(domain, "_, gone = pcall(adController.request_jili)\nawake = adController.IsAwake()");
  EXPECT_NE(Global(domain, "gone").find("no adController is awake"), std::string::npos) << Global(domain, "gone");
  EXPECT_EQ(Global(domain, "awake"), "false");
}

}  // namespace
