/*
 * Drives the frame loop over one shared record of settings, quit flags and timing. Run repeats
 * Step until a quit is requested or its frame count is reached, then calls Shutdown. Step takes
 * one snapshot of behaviours and uses it for Start, Update and LateUpdate, so a behaviour added
 * after the snapshot waits for the next frame. Callbacks may destroy objects meanwhile, so each
 * entry is checked again before it is called.
 */
#include "platform/engine/loop/Application.h"

#include "platform/engine/loop/Clock.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/host/NativeBridge.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/loop/Time.h"
#include "platform/tween/Tween.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace Engine {

namespace {

std::atomic<bool> signalled{false};

// Only stores a flag, since very little else is allowed inside a signal handler; Run picks it up
// before its next frame.
void OnSignal(int) { signalled.store(true); }

// A behaviour taken for this frame, with a handle that tells whether its object still exists.
struct Live {
  std::weak_ptr<SceneObject> object;
  Behaviour* behaviour;
};

struct State {
  int targetFrameRate = 60;
  bool quitRequested = false;
  bool quitDone = false;
  int64_t lastTicks = -1;
  std::vector<Application::FrameHook> hooks;
  std::vector<Live> live;  // reused every frame
};

State& Shared() {
  static State state;
  return state;
}

// Collects the enabled behaviours of active objects, in tree order.
void Collect(std::vector<Live>& live) {
  live.clear();
  SceneManager::ForEachObject([&live](SceneObject& object) {
    if (!object.activeInHierarchy()) return;
    for (const auto& component : object.Components()) {
      // The enabled flag is not tested here: Step tests it before each call, so a change made
      // during the frame takes effect at once.
      if (auto* behaviour = dynamic_cast<Behaviour*>(component.get())) live.push_back({object.WeakHandle(), behaviour});
    }
  });
}

bool StillThere(const Live& entry) {
  auto object = entry.object.lock();
  // The order matters: the raw behaviour pointer is read only after the handle has shown that its
  // object still exists.
  return object && object->IsAlive() && entry.behaviour->sceneObject() == object.get();
}

std::string Where(const Behaviour* behaviour) {
  const SceneObject* object = behaviour->sceneObject();
  return object != nullptr ? object->Path() : std::string("(a removed behaviour)");
}

// A failing frame call is logged at error level; the loop goes on.
template <class F>
void Guarded(const char* moment, Behaviour* behaviour, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    Console::Write(Severity::Error, std::string(moment) + " of " + Where(behaviour) + " failed: " + e.what());
  } catch (...) {
    Console::Write(Severity::Error, std::string(moment) + " of " + Where(behaviour) + " failed");
  }
}

}  // namespace

void Application::SetTargetFrameRate(int framesPerSecond) { Shared().targetFrameRate = framesPerSecond; }

int Application::targetFrameRate() { return Shared().targetFrameRate; }

void Application::Step() {
  auto& state = Shared();
  const int64_t now = Clock::NowTicks();
  // Ticks are 100 ns, so 166,667 of them give about 0.0167 s. The first frame has no earlier
  // reading and gets 0.
  const float delta = state.lastTicks < 0 ? 0.0f : static_cast<float>(now - state.lastTicks) / 1e7f;
  state.lastTicks = now;
  Time::BeginFrame(delta);
  SceneManager::SetInFrame(true);

  // Delivered before the snapshot, so that what a message changes in the scene can count in this
  // same frame.
  NativeBridge::DeliverMessages();
  Collect(state.live);
  for (const Live& entry : state.live) {
    if (!StillThere(entry) || !entry.behaviour->enabled || entry.behaviour->started_) continue;
    // Set before the call, so a Start that throws is not tried again. A disabled behaviour stays
    // unstarted until a frame finds it enabled.
    entry.behaviour->started_ = true;
    Guarded("Start", entry.behaviour, [&] { entry.behaviour->Start(); });
  }
  for (const Live& entry : state.live) {
    if (!StillThere(entry) || !entry.behaviour->enabled) continue;
    Guarded("Update", entry.behaviour, [&] { entry.behaviour->Update(); });
  }
  SceneManager::Update();
  Tween::Manager::Update(delta);
  for (const auto& hook : state.hooks) {
    try {
      hook(delta);
    } catch (const std::exception& e) {
      Console::Write(Severity::Error, std::string("frame hook failed: ") + e.what());
    }
  }
  for (const Live& entry : state.live) {
    if (!StillThere(entry) || !entry.behaviour->enabled) continue;
    Guarded("LateUpdate", entry.behaviour, [&] { entry.behaviour->LateUpdate(); });
  }
  state.live.clear();
  SceneManager::SetInFrame(false);
}

void Application::Run(int64_t frames) {
  auto& state = Shared();
  using Steady = std::chrono::steady_clock;
  auto next = Steady::now();
  for (int64_t frame = 0; frames < 0 || frame < frames; ++frame) {
    // The exchange moves the signal into the lasting quit flag, leaving it clear for later.
    if (signalled.exchange(false) || Host::quitRequested()) state.quitRequested = true;
    if (state.quitRequested) break;
    Step();
    if (state.targetFrameRate > 0) {
      // Deadlines build on the previous deadline, not on the current time, so small oversleeps do
      // not add up. At 60 frames a step is 16,666,666 ns; a frame that took 10 ms sleeps about 6.7
      // ms.
      next += std::chrono::nanoseconds(1'000'000'000LL / state.targetFrameRate);
      const auto now = Steady::now();
      if (next < now) next = now;  // a slow frame does not make the next ones rush
      std::this_thread::sleep_until(next);
    }
  }
  Shutdown();
}

void Application::Quit() { Shared().quitRequested = true; }

bool Application::IsQuitRequested() { return Shared().quitRequested || signalled.load() || Host::quitRequested(); }

void Application::Shutdown() {
  auto& state = Shared();
  if (state.quitDone) return;
  // Set before the callbacks, so a nested Shutdown from one of them returns at once.
  state.quitDone = true;
  SceneManager::SetInFrame(true);
  Collect(state.live);
  for (const Live& entry : state.live) {
    // Unlike the frame calls, this one also reaches disabled behaviours, provided their object is
    // active.
    if (!StillThere(entry)) continue;
    Guarded("OnApplicationQuit", entry.behaviour, [&] { entry.behaviour->OnApplicationQuit(); });
  }
  state.live.clear();
  SceneManager::SetInFrame(false);
}

void Application::InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void Application::AddFrameHook(FrameHook hook) { Shared().hooks.push_back(std::move(hook)); }

void Application::Reset() {
  auto& state = Shared();
  state.targetFrameRate = 60;
  state.quitRequested = false;
  state.quitDone = false;
  state.lastTicks = -1;
  state.hooks.clear();
  signalled.store(false);
  Time::Reset();
}

}  // namespace Engine
