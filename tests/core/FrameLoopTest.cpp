/*
 * Runs FrameLoop as a component under the engine's own stepping and checks what one frame does and
 * in what order. The fixture puts a FrameLoop on a scene object and a Probe on the game's root
 * scene; probe systems, hooks and posted actions then append a word to one shared journal, so
 * order is checked by comparing vectors. Application::Step stands for a frame, and the first one
 * also performs start-up, so the tests step once before they clear the journal and measure. Time
 * comes from a manual clock, which moves when a test advances it.
 */
#include "core/CoreTypes.h"
#include "core/Hotfix.h"
#include "core/FrameLoop.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/loop/Clock.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

using namespace OrvModel;

namespace {

// Shared by the systems and the hook lambdas. It outlives the fixture objects, so SetUp has to
// empty it or entries of one test would show up in the next.
std::vector<std::string> journal;

class Probe : public Component {};
class ProbeUpdateSystem : public UpdateSystem<Probe> {
 public:
  void Update(Probe*) override { journal.push_back("systems"); }
};
class ProbeLateUpdateSystem : public LateUpdateSystem<Probe> {
 public:
  void LateUpdate(Probe*) override { journal.push_back("late systems"); }
};
class ProbeDestroySystem : public DestroySystem<Probe> {
 public:
  void Destroy(Probe*) override { journal.push_back("destroyed"); }
};

// The engine drives the frame loop exactly as it drives any behaviour.
class FrameLoopTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    journal.clear();
    Engine::SceneManager::Reset();
    Engine::Application::Reset();
    Engine::Clock::UseManual(1'000'000);
    // A rate other than 60, set before the FrameLoop exists, so that the 60 expected by the first
    // test can come from nothing but the component's creation.
    Engine::Application::SetTargetFrameRate(30);
    init = Engine::SceneObject::Create("Init")->AddComponent<FrameLoop>();
    Assembly module = CoreTypes();
    module.Register<ProbeUpdateSystem>(ObjectSystemAttribute())
        .Register<ProbeLateUpdateSystem>(ObjectSystemAttribute())
        .Register<ProbeDestroySystem>(ObjectSystemAttribute());
    Game::EventSystem()->Add(DLLType::Model, std::move(module));
    Game::Scene()->AddComponent<Probe>();
  }
  void TearDown() override {
    Engine::SceneManager::Reset();
    Engine::Application::Reset();
    Engine::Clock::UseSystem();
    FrameworkFixture::TearDown();
  }
  FrameLoop* init = nullptr;
};

TEST_F(FrameLoopTest, CreationSetsTheFrameRateAndStartInstallsTheContext) {
  EXPECT_EQ(Engine::Application::targetFrameRate(), 60);
  Engine::Application::Step();
  EXPECT_EQ(OneThreadSynchronizationContext::Current(), &init->contex);
}

TEST_F(FrameLoopTest, EachFrameDrainsTheContextThenHooksThenSystems) {
  Engine::Application::Step();  // start-up, first frame
  journal.clear();
  Game::Hotfix()->Update = [] { journal.push_back("hook"); };
  Game::Hotfix()->LateUpdate = [] { journal.push_back("late hook"); };
  init->contex.Add([] { journal.push_back("context"); });
  Engine::Application::Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"context", "hook", "systems", "late hook", "late systems"}));

  journal.clear();
  Game::Hotfix()->Update = nullptr;
  // The context action was consumed by the previous frame and the Update hook is cleared, while
  // the LateUpdate hook stays set. Hence "late hook" is still expected and "context" is not.
  Engine::Application::Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"systems", "late hook", "late systems"}));
}

TEST_F(FrameLoopTest, AFailingHookIsLoggedByTheEngineAndTheNextFrameRuns) {
  std::vector<std::string> errors;
  Engine::Console::SetListener([&](Engine::Severity severity, std::string_view text) {
    if (severity == Engine::Severity::Error) errors.emplace_back(text);
  });
  Engine::Application::Step();
  journal.clear();
  Game::Hotfix()->Update = [] { throw Exception("hook failed"); };
  Engine::Application::Step();
  // The throw skips the rest of the Update call, but the late phase of the same frame still runs.
  EXPECT_EQ(journal, (std::vector<std::string>{"late systems"})) << "the failing call ends before the systems";
  Game::Hotfix()->Update = nullptr;
  Engine::Application::Step();
  Engine::Console::SetListener(nullptr);
  // One error for one failing frame: the hook was cleared before the last step, so that step adds
  // nothing.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("hook failed"), std::string::npos);
  EXPECT_EQ(journal.back(), "late systems");
}

TEST_F(FrameLoopTest, QuitRunsTheQuitHookBeforeTheRegistryCloses) {
  Engine::Application::Step();
  journal.clear();
  Game::Hotfix()->OnQuit = [] { journal.push_back("quit hook"); };
  Engine::Application::Shutdown();
  EXPECT_EQ(journal, (std::vector<std::string>{"quit hook", "destroyed"}));
}

TEST_F(FrameLoopTest, TimersRunOnEngineFrames) {
  Engine::Application::Step();
  bool fired = false;
  // The closure has a name because the coroutine reaches its captures through it after resuming; a
  // temporary closure would be gone by then.
  auto wait = [&]() -> Task<> {
    co_await Game::Scene()->GetComponent<TimerComponent>()->WaitAsync(100);
    fired = true;
  };
  wait().Detach();
  Engine::Clock::Advance(50);
  Engine::Application::Step();
  EXPECT_FALSE(fired);
  // 50 + 50 reaches the 100 that was asked for, so the next step resumes the coroutine.
  Engine::Clock::Advance(50);
  Engine::Application::Step();
  EXPECT_TRUE(fired);
}

}  // namespace
