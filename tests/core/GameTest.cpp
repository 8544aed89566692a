/*
 * Calls FrameLoop's frame and quit methods directly, with no engine in between, and checks the
 * lifetime of the objects behind Game. Worker systems and hooks write to a shared journal, which
 * shows whether a hook ran before the systems and whether components were destroyed. Game::Close
 * drops the current instances, and the next access through Game builds new ones, so pointers
 * obtained before a close must not be taken for the current objects afterwards.
 */
#include "core/ComponentFactory.h"
#include "core/Hotfix.h"
#include "core/FrameLoop.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvModel;

namespace {

std::vector<std::string> journal;

class Worker : public Component {};
class WorkerUpdateSystem : public UpdateSystem<Worker> {
 public:
  void Update(Worker*) override { journal.push_back("update"); }
};
class WorkerLateUpdateSystem : public LateUpdateSystem<Worker> {
 public:
  void LateUpdate(Worker*) override { journal.push_back("late"); }
};
class WorkerDestroySystem : public DestroySystem<Worker> {
 public:
  void Destroy(Worker*) override { journal.push_back("destroy"); }
};

Assembly TestModule() {
  Assembly module("GameTest");
  module.Register<WorkerUpdateSystem>(ObjectSystemAttribute())
      .Register<WorkerLateUpdateSystem>(ObjectSystemAttribute())
      .Register<WorkerDestroySystem>(ObjectSystemAttribute());
  return module;
}

class GameTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    journal.clear();
    RegisterModule(TestModule());
  }
  // Built with the fixture object, so it exists before SetUp registers the module.
  FrameLoop init;
};

TEST_F(GameTest, CloseDisposesTheTreeAndTheNextAccessStartsAfresh) {
  Scene* scene = Game::Scene();
  auto* worker = scene->AddComponent<Worker>();
  // Holds a reference across Close, so that IsDisposed can still be read from the worker after the
  // tree is gone.
  Ref<Worker> kept(worker);

  Game::Close();
  EXPECT_TRUE(worker->IsDisposed());
  EXPECT_EQ(journal, (std::vector<std::string>{"destroy"}));

  // New instances (compared by content, since a freed address may be reused).
  EXPECT_TRUE(Game::EventSystem()->GetAll().empty()) << "the new event system has no module";
  // Checked before Game::Scene() is called again, because a new root scene brings a TimerComponent
  // that registers itself with the event system.
  EXPECT_EQ(Game::EventSystem()->ComponentCount(), 0u);
  EXPECT_EQ(Game::ObjectPool()->QueuedCount(TypeInfo::Of<Worker>()), 0u);
  EXPECT_FALSE(Game::Hotfix()->Update);

  // The new root scene comes with a new timer table, created through the factory.
  Scene* fresh = Game::Scene();
  EXPECT_EQ(fresh->ComponentDict().size(), 1u);
  auto* timers = fresh->GetComponent<TimerComponent>();
  ASSERT_NE(timers, nullptr);
  // The timer component can be found by its instance id, unlike the root scene that owns it, as
  // the next test shows.
  EXPECT_EQ(Game::EventSystem()->Get(timers->InstanceId()), timers);
  EXPECT_EQ(timers->Parent(), fresh);
}

TEST_F(GameTest, RootSceneIsNeitherPooledNorRegistered) {
  Scene* scene = Game::Scene();
  EXPECT_FALSE(scene->IsFromPool());
  EXPECT_EQ(Game::EventSystem()->Get(scene->InstanceId()), nullptr);
  Game::Close();
  EXPECT_EQ(Game::ObjectPool()->QueuedCount(TypeInfo::Of<Scene>()), 0u);
}

TEST_F(GameTest, FrameCallsHooksBeforeSystemsAndHooksTakeEffectNextFrame) {
  Game::Scene()->AddComponent<Worker>();
  init.Update();
  init.LateUpdate();
  EXPECT_EQ(journal, (std::vector<std::string>{"update", "late"})) << "no hooks set: only the systems run";

  journal.clear();
  Game::Hotfix()->Update = [] { journal.push_back("hook:update"); };
  init.Update();
  init.LateUpdate();
  EXPECT_EQ(journal, (std::vector<std::string>{"hook:update", "update", "late"}));

  journal.clear();
  // Clearing one hook leaves the other phase alone: the systems keep running, and "hook:late"
  // appears just before "late".
  Game::Hotfix()->Update = nullptr;
  Game::Hotfix()->LateUpdate = [] { journal.push_back("hook:late"); };
  init.Update();
  init.LateUpdate();
  EXPECT_EQ(journal, (std::vector<std::string>{"update", "hook:late", "late"}));
}

TEST_F(GameTest, AHookMayClearOrReplaceItselfWhileItRuns) {
  int calls = 0;
  Game::Hotfix()->Update = [&calls] {
    ++calls;
    // Assigning null here replaces the callable that is being executed. The frame has to keep the
    // running callable alive until it returns, or the lambda would be destroyed under its own
    // feet.
    Game::Hotfix()->Update = nullptr;
  };
  init.Update();
  // Finds no hook any more, so the count stays at 1.
  init.Update();
  EXPECT_EQ(calls, 1);
}

TEST_F(GameTest, FailingHookEndsTheFrameCallBeforeTheSystems) {
  Game::Scene()->AddComponent<Worker>();
  Game::Hotfix()->Update = [] { throw Exception("hook failed"); };
  // With no engine around the call, the exception reaches the caller. The empty journal then
  // proves that the Worker's update system was not reached.
  EXPECT_THROW(init.Update(), Exception);
  EXPECT_TRUE(journal.empty());
}

TEST_F(GameTest, QuitCallsTheQuitHookBeforeAnyComponentIsDestroyed) {
  Game::Scene()->AddComponent<Worker>();
  Game::Hotfix()->OnQuit = [] { journal.push_back("hook:quit"); };
  init.OnApplicationQuit();
  EXPECT_EQ(journal, (std::vector<std::string>{"hook:quit", "destroy"}));
  // This access creates a new hook host, whose OnQuit is empty.
  EXPECT_FALSE(Game::Hotfix()->OnQuit) << "the host was dropped with the registry";
}

TEST_F(GameTest, NoModuleIsLoadedAtFirst) { EXPECT_TRUE(Game::Hotfix()->GetHotfixTypes().empty()); }

}  // namespace
