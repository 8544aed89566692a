/*
 * Drives the engine's frame loop with small recording behaviours and checks which callbacks run,
 * in what order, and how errors, time and quitting behave. Recorder writes its callbacks into a
 * shared journal, while the fixture collects console errors through a listener. A test builds
 * scene objects, advances frames with Step or Run, then compares the journal, the errors or Time
 * with the expected outcome. Scene, application, clock, console and journal are process-wide, so
 * SetUp must put them into a known state before a test creates objects.
 */
#include "platform/engine/loop/Application.h"
#include "platform/engine/loop/Clock.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/loop/Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// One list for all recorders, so that the order of calls across objects is visible as a single
// sequence. Entries have the form moment:label.
std::vector<std::string> journal;

// Records each moment it receives.
class Recorder : public Behaviour {
 public:
  explicit Recorder(std::string name = "r") : label(std::move(name)) {}
  void Awake() override { journal.push_back("awake:" + label); }
  void Start() override { journal.push_back("start:" + label); }
  void Update() override {
    // Written before the throw below, so a failing update still shows up in the journal.
    journal.push_back("update:" + label);
    if (throwOnUpdate) throw std::runtime_error("update failed");
    if (quitOnUpdate) Application::Quit();
    if (destroyOther != nullptr) {
      SceneObject::Destroy(destroyOther);
      // Cleared so that a later frame does not destroy through a dangling pointer.
      destroyOther = nullptr;
    }
  }
  void LateUpdate() override { journal.push_back("late:" + label); }
  void OnApplicationQuit() override { journal.push_back("quit:" + label); }

  std::string label;
  bool throwOnUpdate = false;
  bool quitOnUpdate = false;
  SceneObject* destroyOther = nullptr;
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    SceneManager::Reset();
    Application::Reset();
    // With the manual clock, time moves only when a test calls Clock::Advance, which makes delta
    // times exact.
    Clock::UseManual(1'000'000);
    Console::SetEcho(false);
    Console::SetListener([this](Severity severity, std::string_view text) {
      if (severity == Severity::Error) errors.emplace_back(text);
    });
  }
  void TearDown() override {
    // The listener captures this fixture, so it has to go before the fixture does.
    Console::SetListener(nullptr);
    Console::SetEcho(true);
    SceneManager::Reset();
    Application::Reset();
    Clock::UseSystem();
  }
  std::vector<std::string> errors;
};

using Journal = std::vector<std::string>;

TEST_F(ApplicationTest, FiveMomentsInFrameOrderAndQuitOnce) {
  SceneObject::Create("a")->AddComponent<Recorder>("a");
  EXPECT_EQ(journal, (Journal{"awake:a"})) << "awake at creation";
  Application::Step();
  Application::Step();
  Application::Shutdown();
  Application::Shutdown();
  // Start comes once, ahead of the first update; the second Shutdown adds no further quit entry.
  EXPECT_EQ(journal, (Journal{"awake:a", "start:a", "update:a", "late:a", "update:a", "late:a", "quit:a"}));
}

TEST_F(ApplicationTest, ABehaviourAddedDuringAFrameStartsNextFrame) {
  struct Spawner : Behaviour {
    void Update() override {
      if (spawned) return;
      spawned = true;
      SceneObject::Create("b")->AddComponent<Recorder>("b");
    }
    bool spawned = false;
  };
  SceneObject::Create("s")->AddComponent<Spawner>();
  Application::Step();
  // Awake runs inside AddComponent, in the middle of the frame, but start, update and late update
  // wait for the next Step. Spawner itself writes nothing to the journal.
  EXPECT_EQ(journal, (Journal{"awake:b"}));
  Application::Step();
  EXPECT_EQ(journal, (Journal{"awake:b", "start:b", "update:b", "late:b"}));
}

TEST_F(ApplicationTest, AFailingFrameCallIsLoggedAndTheLoopGoesOn) {
  SceneObject::Create("bad")->AddComponent<Recorder>("bad")->throwOnUpdate = true;
  SceneObject::Create("good")->AddComponent<Recorder>("good");
  Application::Step();
  // The exception costs only that one call: "good" still updates, and "bad" still gets its late
  // update in the same frame.
  EXPECT_EQ(journal, (Journal{"awake:bad", "awake:good", "start:bad", "start:good", "update:bad", "update:good",
                              "late:bad", "late:good"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Update of /bad failed: update failed");
}

TEST_F(ApplicationTest, DestroyingAnotherObjectMidFrameSkipsItSafely) {
  auto* victim = SceneObject::Create("victim");
  victim->AddComponent<Recorder>("victim");
  auto* killer = SceneObject::Create("killer");
  // The killer comes later in tree order, so the victim's update ran already; its late update must not.
  killer->AddComponent<Recorder>("killer")->destroyOther = victim;
  Application::Step();
  EXPECT_EQ(journal, (Journal{"awake:victim", "awake:killer", "start:victim", "start:killer", "update:victim",
                              "update:killer", "late:killer"}));
  EXPECT_EQ(SceneObject::Find("/victim"), nullptr);
}

TEST_F(ApplicationTest, InactiveObjectsAndDisabledBehavioursAreNotCalled) {
  SceneObject::Create("off")->AddComponent<Recorder>("off");
  SceneObject::Find("/off")->SetActive(false);
  SceneObject::Create("disabled")->AddComponent<Recorder>("disabled")->enabled = false;
  // Drops the awake entries made at creation, so that only calls made by Step count.
  journal.clear();
  Application::Step();
  EXPECT_TRUE(journal.empty());
}

TEST_F(ApplicationTest, DeltaTimeFollowsTheClock) {
  Application::Step();
  EXPECT_EQ(Time::deltaTime(), 0.0f) << "the first frame has no previous one";
  Clock::Advance(16);
  Application::Step();
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.016f);
  Clock::Advance(500);
  Application::Step();
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.5f);
  // The first frame adds nothing, then 16 ms and 500 ms add up to 0.516 s.
  EXPECT_NEAR(Time::time(), 0.516, 1e-6);
  EXPECT_EQ(Time::frameCount(), 3);
}

TEST_F(ApplicationTest, RunStopsAfterTheFrameThatRequestedQuitAndRunsQuitOnce) {
  Application::SetTargetFrameRate(0);
  auto* recorder = SceneObject::Create("q")->AddComponent<Recorder>("q");
  int frames = 0;
  Application::AddFrameHook([&](float) {
    if (++frames == 3) recorder->quitOnUpdate = true;
  });
  Application::Run(100);
  // The hook sets the flag in its third call, after that frame's update has already run. The
  // update of frame 4 therefore requests the quit, and that frame still completes, hook included.
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "quit:q"), 1);
  EXPECT_EQ(journal.back(), "quit:q");
}

TEST_F(ApplicationTest, RunHonoursAFrameCountAndTheTargetRate) {
  Application::SetTargetFrameRate(200);
  Clock::UseSystem();
  const auto start = std::chrono::steady_clock::now();
  Application::Run(20);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Time::frameCount(), 20);
  // Only a lower bound is checked, since a busy machine may take longer. Even 19 waits of 5 ms
  // give 95 ms, which passes.
  EXPECT_GE(elapsed, std::chrono::milliseconds(90)) << "20 frames at 200 fps take about 100 ms";
}

TEST_F(ApplicationTest, SigtermRequestsQuit) {
  // Without a handler, SIGTERM would by default end the test process itself.
  Application::InstallSignalHandlers();
  Application::SetTargetFrameRate(0);
  SceneObject::Create("s")->AddComponent<Recorder>("s");
  Application::AddFrameHook([](float) {
    if (Time::frameCount() == 2) std::raise(SIGTERM);
  });
  Application::Run(1000);
  EXPECT_EQ(Time::frameCount(), 2);
  EXPECT_EQ(journal.back(), "quit:s");
}

}  // namespace
