/*
 * Builds the world in which the UI tests run and records what the forms do there. SetUp writes
 * small content packages to a temporary folder, points the engine at them, registers the test
 * forms and then creates the resource and form managers on the root scene. The forms share one
 * global journal, which SetUp clears, so a test reads the order of steps from it. Asynchronous
 * work moves forward only while a test runs frames, through Frame or the helpers built on it.
 * TearDown takes the world down in stages and drains the context between them.
 */
#pragma once

#include "content/ResourcesComponent.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/OneThreadSynchronizationContext.h"
#include "core/Scene.h"
#include "net/transport/NetworkThread.h"
#include "orv/Model.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Host.h"
#include "platform/tween/Tween.h"
#include "platform/xui/Package.h"
#include "platform/xui/TranslationSource.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/UISettings.h"
#include "support/FrameworkFixture.h"
#include "support/ToolkitReset.h"
#include "ui/BaseUIForms.h"
#include "ui/SUIInfoAttribute.h"
#include "ui/SUIManager.h"
#include "ui/UIManagerComponent.h"
#include "ui/UIResourcesComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <random>
#include <string>
#include <vector>

namespace OrvTest {

// Every call of the test forms' overridable steps, in order ("Awake Stack1", "Hiding Stack1").
inline std::vector<std::string> formJournal;

// A form that records its steps; the name is the class's short name.
class JournalForm : public OrvModel::BaseUIForms {
 public:
  // Only records and does not call the base. The four steps below write their entry first and then
  // call the base, so a step started from inside the base call appears after the one that caused
  // it.
  void InitUI() override { formJournal.push_back("InitUI " + FormType().Name()); }
  void Display() override {
    formJournal.push_back("Display " + FormType().Name());
    BaseUIForms::Display();
  }
  void Hiding() override {
    formJournal.push_back("Hiding " + FormType().Name());
    BaseUIForms::Hiding();
  }
  void ReDisplay() override {
    formJournal.push_back("ReDisplay " + FormType().Name());
    BaseUIForms::ReDisplay();
  }
  void Freeze() override {
    formJournal.push_back("Freeze " + FormType().Name());
    BaseUIForms::Freeze();
  }
  // The protected operations, for the tests.
  using BaseUIForms::CallRPC;
  using BaseUIForms::Close;
  using BaseUIForms::GetGObj;
  using BaseUIForms::RegisterBtnEvent;
};

// The classes are empty because only their identity matters: each type has its own name in the
// journal and its own key in the manager's cache. Differences in behaviour come from the
// attributes given in SetUp.
class NormalForm : public JournalForm {};
class OtherNormalForm : public JournalForm {};
class Stack1 : public JournalForm {};
class Stack2 : public JournalForm {};
class HideOtherForm : public JournalForm {};
class ClearingForm : public JournalForm {};
class WindowForm : public JournalForm {};
// Left out of the registrations in SetUp on purpose of its name: the module holds no
// SUIInfoAttribute for it.
class NoDescriptorForm : public JournalForm {};
class EmptyNamesForm : public JournalForm {};
class MissingComponentForm : public JournalForm {};
class BundleForm : public JournalForm {};
// Not a form at all.
class NotAForm : public OrvModel::Object {};

// The test packages: "Test" (built in as "UI/Test" and listed in the UI template) and "Common"
// (the tip popup and the wait pane behind "ui://tsyxh69nl30k59j").
inline const char* kTestPackage = R"({"format": 1, "id": "tst00001", "name": "Test", "items": [
  {"id": "p1", "name": "Panel", "type": "component", "width": 1080, "height": 1920, "children": [
    {"type": "graph", "name": "bg", "width": 1080, "height": 1920, "color": "#2a4d69", "relations": [{"type": "size"}]},
    {"type": "text", "name": "title", "x": 40, "y": 80, "width": 1000, "height": 80, "text": "Test", "fontSize": 60},
    {"type": "component", "name": "box", "y": 300, "width": 600, "height": 300, "children": [
      {"type": "button", "name": "deep", "width": 200, "height": 80},
      {"type": "button", "name": "btnOk", "y": 100, "width": 200, "height": 80, "title": "deeper"}]},
    {"type": "button", "name": "btnOk", "x": 440, "y": 1600, "width": 200, "height": 100, "title": "OK"},
    {"type": "component", "name": "box2", "children": [{"type": "text", "name": "deep"}]},
    {"type": "text", "name": "ntip", "y": 1800, "width": 1080, "height": 60}]}]})";

// The package id "tsyxh69n" followed by the item id "l30k59j" gives the "tsyxh69nl30k59j" of the
// wait pane's address, so changing either id breaks that address.
inline const char* kCommonPackage = R"({"format": 1, "id": "tsyxh69n", "name": "Common", "items": [
  {"id": "tip0001", "name": "Tip", "type": "component", "width": 600, "height": 120, "children": [
    {"type": "graph", "name": "bg", "width": 600, "height": 120, "color": "#000000b0"},
    {"type": "text", "name": "textContent", "width": 600, "height": 120, "align": "center"}]},
  {"id": "l30k59j", "name": "WaitPane", "type": "component", "width": 100, "height": 100, "children": [
    {"type": "graph", "name": "dim", "width": 100, "height": 100, "color": "#00000066", "relations": [{"type": "size"}]}]}]})";

// A fresh registry with the runtime's module and the test forms, a main-thread context, built-in
// resources with the test packages and the UI template "XUI", a content folder with "cat.bndl",
// a clean toolkit on a 1080 x 1920 screen, and the form manager on the root scene.
class UiFixture : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    OrvTest::ResetToolkit();
    formJournal.clear();
    std::random_device rd;
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's folders.
    folder = std::filesystem::temp_directory_path() / ("orv-ui-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(folder / "content");
    WriteContent();
    Engine::Resources::SetRoot((folder / "resources").string());
    // The reset comes before the three setters, so that the screen, platform and content folder
    // set here are the ones in force for the test.
    Engine::Host::Reset();
    Engine::Host::SetScreen(1080, 1920);
    Engine::Host::SetPlatform(Engine::RuntimePlatform::LinuxEditor);
    Engine::Host::SetContentFolder((folder / "content").string());
    // Installed before the scene is first used, so that the context is in place when the
    // components are created.
    context.Install();
    OrvModel::RegisterEngineComponents();
    using OrvModel::SUIInfoAttribute;
    using OrvModel::UIFormsShowMode;
    using OrvModel::UIFormsType;
    OrvModel::Assembly module = OrvModel::CreateModelAssembly();
    // The test forms join the runtime's own module, so one registration covers both. Seven entries
    // share the same package and panel and differ only in the later arguments.
    // MissingComponentForm asks for "Nope", which the test package does not define, and BundleForm
    // names the package without the "Resources/UI/" prefix.
    module.Register<NormalForm>(SUIInfoAttribute("Resources/UI/Test", "Panel"))
        .Register<OtherNormalForm>(SUIInfoAttribute("Resources/UI/Test", "Panel", 200))
        .Register<Stack1>(SUIInfoAttribute("Resources/UI/Test", "Panel", 100, true, false, UIFormsType::Normal,
                                           UIFormsShowMode::ReverseChange))
        .Register<Stack2>(SUIInfoAttribute("Resources/UI/Test", "Panel", 100, true, false, UIFormsType::Normal,
                                           UIFormsShowMode::ReverseChange))
        .Register<HideOtherForm>(SUIInfoAttribute("Resources/UI/Test", "Panel", 100, true, false, UIFormsType::Normal,
                                                  UIFormsShowMode::HideOther))
        .Register<ClearingForm>(SUIInfoAttribute("Resources/UI/Test", "Panel", 100, true, true))
        .Register<WindowForm>(SUIInfoAttribute("Resources/UI/Test", "Panel", 100, true, false, UIFormsType::Window))
        .Register<EmptyNamesForm>(SUIInfoAttribute("", "Panel"))
        .Register<MissingComponentForm>(SUIInfoAttribute("Resources/UI/Test", "Nope"))
        .Register<BundleForm>(SUIInfoAttribute("Test", "Panel"));
    // The module is moved away here, so further forms must be added to the chain above.
    // Registration comes before the components are added to the scene.
    RegisterModule(std::move(module));
    OrvModel::Game::Scene()->AddComponent<OrvModel::ResourcesComponent>();
    manager = OrvModel::Game::Scene()->AddComponent<OrvModel::UIManagerComponent>();
  }
  void TearDown() override {
    OrvModel::Game::Close();
    // Each drain runs what the stage before it posted to the context, while the context still
    // exists. Keep one after every stage that can post.
    context.Update();
    OrvModel::NetworkThread::Stop();
    context.Update();
    FrameworkFixture::TearDown();
    context.Update();
    OrvTest::ResetToolkit();
    // The tip is static and would otherwise carry over into the next test.
    OrvModel::SUIManager::tip.reset();
    Engine::Resources::SetRoot("");
    Engine::Host::Reset();
    std::error_code ec;
    // The error code overload does not throw, so a folder that cannot be deleted does not fail the
    // test.
    std::filesystem::remove_all(folder, ec);
  }

  void WriteContent() {
    Engine::ContentWriter resources;
    // The panel has two children named "btnOk" and two named "deep" at different depths. A
    // depth-first search meets the "btnOk" inside "box" first, a breadth-first one the outer
    // button titled "OK", so the order of the children matters to lookups by name.
    resources.AddAsset("Test_fui", Engine::AssetType::UiPackage, kTestPackage);
    resources.AddAsset("Common_fui", Engine::AssetType::UiPackage, kCommonPackage);
    // Each "asset" value must match a name added above, and "key" is the name under which the
    // collector lists it.
    resources.AddAsset("XUI", Engine::AssetType::Template, R"({"name": "XUI", "components": [{"type": "ReferenceCollector",
      "fields": {"data": [{"key": "Test_fui", "asset": "Test_fui"}, {"key": "Common_fui", "asset": "Common_fui"}]}}]})");
    resources.WriteResourcesFolder((folder / "resources").string());
    Engine::ContentWriter cat("cat.bndl");
    cat.AddSkeletonData("CatOrange", R"({"name": "cat", "animations": [{"name": "idle", "duration": 1}]})", "");
    cat.AddAsset("Cat", Engine::AssetType::Template, R"({"name": "Cat", "components": [{"type": "ReferenceCollector",
      "fields": {"data": [{"key": "CatOrange", "asset": "CatOrange"}]}}]})");
    cat.WriteBundle((folder / "content" / "cat.bndl").string());
  }

  // One frame: the context drain, the update passes, then the tweens by `delta` seconds.
  void Frame(float delta = 0.0f) {
    // The context is drained first, so work posted from other threads is seen by the update passes
    // of the same frame.
    context.Update();
    OrvModel::Game::EventSystem()->Update();
    OrvModel::Game::EventSystem()->LateUpdate();
    Tween::Manager::Update(delta);
  }

  // Runs UIResourcesComponent::Load over frames; "" on success, else the failure's text.
  std::string LoadUIResources(OrvModel::UIResourcesComponent& resources) {
    // This text doubles as the "still running" mark for the wait below, and it is what the caller
    // gets if the wait times out.
    std::string outcome = "not finished";
    // The pointers are parameters, not captures: a coroutine keeps copies of its parameters, while
    // captures would die with the temporary lambda at the end of this statement.
    [](OrvModel::UIResourcesComponent* r, std::string* result) -> OrvModel::Task<> {
      try {
        co_await r->Load();
        *result = "";
      } catch (const std::exception& e) {
        *result = e.what();
      }
    }(&resources, &outcome).Detach();
    RunUntil([&] { return outcome != "not finished"; });
    return outcome;
  }

  // Runs frames (with real time passing) until `done` holds or five seconds have passed.
  bool RunUntil(const std::function<bool()>& done) {
    // A steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the deadline, so one that already holds runs no frame, and
    // one met by the last frame still counts as success.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Passes zero seconds to the tweens, so waiting here does not advance them; a test that
      // needs half a second of tween time calls Frame(0.5f) itself.
      Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  // The form of class T in the manager's cache, or null.
  template <class T>
  T* Cached() const {
    // The cast is unchecked and relies on the cache keying each form by its exact type. A null
    // result stays null.
    return static_cast<T*>(manager->_DicAllUIForms.Find(&OrvModel::TypeInfo::Of<T>()));
  }
  std::vector<int32_t> Counts() const {
    // The order is all cached forms, forms now showing, then the stack: {2, 1, 0} means two
    // cached, one showing and an empty stack.
    return {manager->GetDicAllUIFormsCount(), manager->GetDicCurrentShowUIFormsCount(), manager->GetSatckCount()};
  }

  std::filesystem::path folder;
  OrvModel::OneThreadSynchronizationContext context;
  // Null until the end of SetUp; the fixture never deletes it.
  OrvModel::UIManagerComponent* manager = nullptr;
};

}  // namespace OrvTest
