#include "orv/Init.h"

#include "config/ConfigComponent.h"
#include "config/GlobalConfigComponent.h"
#include "content/BundleDownloaderComponent.h"
#include "content/BundleHelper.h"
#include "content/PathHelper.h"
#include "content/ResourcesComponent.h"
#include "core/EventSystem.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Hotfix.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/Task.h"
#include "core/TimeHelper.h"
#include "orv/Model.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/web/WebRequest.h"
#include "platform/engine/scene/SceneObject.h"
#include "scene/sound/SoundComponent.h"
#include "ui/SUIHotfix.h"
#include "ui/SUIManager.h"
#include "ui/UIManagerComponent.h"
#include "ui/UIResourcesComponent.h"

#include <exception>
#include <string>

namespace OrvModel {

const std::array<std::string_view, Init::StepCount> Init::StepNames = {
    "install the main-thread context",
    "keep the start-up object across scene changes",
    "register the runtime's types",
    "add GlobalConfigComponent",
    "add ResourcesComponent",
    "add UIManagerComponent and match the screen",
    "add SoundComponent",
    "content step",
    "load the gameplay module",
    "load the UI packages",
    "open config.bndl",
    "add ConfigComponent (read the tables)",
    "release config.bndl",
    "enter the gameplay module",
};

namespace {

struct Settings {
  Init::GlobalOverrides overrides;
  bool updateContent = false;
  std::function<void(int)> onStep;
};

// Records and logs the beginning of step n, then tells the observer.
void BeginStep(int* step, const Settings& settings, int n) {
  *step = n;
  Log::Info("start-up: " + std::to_string(n) + "/" + std::to_string(Init::StepCount) + " " +
            std::string(Init::StepNames[static_cast<size_t>(n - 1)]));
  if (settings.onStep) settings.onStep(n);
}

// Fills the update form's bar "GS_Value" to `progress` percent of its track "barBg"; does nothing
// when the form is not shown or has no such bar.
void ShowUpdateProgress(int progress) {
  if (UIManagerComponent::Instance == nullptr) return;
  Ref<SUIHotfix> form = SUIManager::GetUI<SUIHotfix>();
  auto component = form ? form->GComponent() : nullptr;
  auto bar = component ? component->GetChild("GS_Value") : nullptr;
  auto track = component ? component->GetChild("barBg") : nullptr;
  if (!bar || !track) return;
  bar->SetSize(track->width() * static_cast<float>(progress) / 100.0f, bar->height());
}

// Brings the writable bundle folder in line with the content server; `watch` logs the progress
// once per frame meanwhile.
Task<> UpdateContentFromServer(std::shared_ptr<std::function<void()>> watch) {
  if (!Engine::Host::IsMobilePlatform()) {
    throw InvalidOperationException(
        "the content update needs a writable bundle folder apart from the read-only one (a phone or tablet platform)");
  }
  Scene* scene = Game::Scene();
  // Watched, not owned: when the game closes while the update runs, the registry disposes and
  // frees the component, and this task is destroyed without resuming.
  auto* component = scene->AddComponent<BundleDownloaderComponent>();
  const int64_t id = component->InstanceId();
  const WeakRef<BundleDownloaderComponent> watched(component);
  // The component while it is the one this task added (not disposed, not reused from the pool).
  auto live = [watched, id]() -> BundleDownloaderComponent* {
    BundleDownloaderComponent* updater = watched.get();
    return updater != nullptr && updater->InstanceId() == id ? updater : nullptr;
  };
  struct EndOfUpdate {
    std::function<BundleDownloaderComponent*()> live;
    std::shared_ptr<std::function<void()>> watch;
    ~EndOfUpdate() {
      *watch = nullptr;
      if (BundleDownloaderComponent* updater = live()) updater->Dispose();
    }
  } guard{live, watch};
  Log::Info("start-up: updating content from " + GlobalConfigComponent::Instance->GlobalProto.GetUrl() + " into " +
            PathHelper::AppHotfixResPath());
  // The progress in steps of 10 points, at most every 100 ms, while the files arrive.
  *watch = [live, shown = -1, last = int64_t{0}]() mutable {
    BundleDownloaderComponent* updater = live();
    if (updater == nullptr || updater->TotalSize == 0) return;
    const int64_t now = TimeHelper::ClientNow();
    const int progress = updater->Progress();
    ShowUpdateProgress(progress);
    if (shown >= 0 && (progress < shown + 10 || now - last < 100) && !(progress == 100 && shown != 100)) return;
    Log::Info("start-up: downloading " + std::to_string(updater->TotalSize) + " bytes: " + std::to_string(progress) + "%");
    shown = progress;
    last = now;
  };
  co_await component->StartAsync();
  BundleDownloaderComponent* updater = live();
  if (updater == nullptr) throw InvalidOperationException("the content updater was disposed during the update");
  (*watch)();
  // Up to date, or every file arrived: the bar is full either way.
  ShowUpdateProgress(100);
  if (updater->TotalSize == 0) {
    Log::Info("start-up: content is up to date");
  } else {
    Log::Info("start-up: content updated: " + std::to_string(updater->downloadedBundles.size()) + " files, " +
              std::to_string(updater->TotalSize) + " bytes");
  }
}

// The start-up sequence from step 3 on (steps 1 and 2 ran in Init::Start).
Task<> RunSequence(std::shared_ptr<void> keep, int* step, std::shared_ptr<std::function<void()>> watch, Settings settings) {
  auto begin = [step, &settings](int n) { BeginStep(step, settings, n); };
  begin(3);
  RegisterModel();
  // The root scene after the registration: its timers are then known to the update systems.
  Scene* scene = Game::Scene();
  begin(4);
  auto* global = scene->AddComponent<GlobalConfigComponent>();
  if (settings.overrides.BundleServerUrl) global->GlobalProto.BundleServerUrl = *settings.overrides.BundleServerUrl;
  if (settings.overrides.Address) global->GlobalProto.Address = *settings.overrides.Address;
  begin(5);
  scene->AddComponent<ResourcesComponent>();
  begin(6);
  scene->AddComponent<UIManagerComponent>()->ScreenMatch();
  begin(7);
  scene->AddComponent<SoundComponent>();
  begin(8);
  if (settings.updateContent) {
    // The update form is up while the files arrive ("LoadingBegin" then finds it shown).
    SUIManager::AddUI<SUIHotfix>();
    ShowUpdateProgress(0);
    co_await UpdateContentFromServer(watch);
  }
  co_await BundleHelper::DownloadBundle();
  begin(9);
  Game::Hotfix()->LoadHotfixAssembly();
  begin(10);
  co_await scene->AddComponent<UIResourcesComponent>()->Load();
  begin(11);
  ResourcesComponent::Instance->LoadBundle("config.bndl");
  begin(12);
  scene->AddComponent<ConfigComponent>();
  begin(13);
  ResourcesComponent::Instance->UnloadBundle("config.bndl");
  begin(14);
  Game::Hotfix()->GotoHotfix();
  (void)keep;
}

}  // namespace

void Init::Start() {
  std::shared_ptr<State> state = state_;
  state->phase = StartPhase::Starting;
  Settings settings{overrides, UpdateContent, OnStep};
  // One guard around every step, also those after a suspension: the task below catches what it
  // throws, and the synchronous part is guarded here.
  auto fail = [state](const std::exception_ptr& error) {
    Log::Error(error);
    state->failure = ExceptionFullText(error);
    state->phase = StartPhase::Failed;
    const int n = state->step;
    Log::Warning("start-up: failed at " + std::to_string(n) + "/" + std::to_string(StepCount) + " " +
                 std::string(n >= 1 ? StepNames[static_cast<size_t>(n - 1)] : std::string_view("(before the first step)")) +
                 "; frames go on without the steps after it");
  };
  auto guarded = [](std::shared_ptr<State> state, Settings settings, auto fail) -> Task<> {
    try {
      co_await RunSequence(state, &state->step, state->watch, std::move(settings));
      state->phase = StartPhase::Running;
      Log::Info("start-up: running");
    } catch (...) {
      fail(std::current_exception());
    }
  };
  try {
    BeginStep(&state->step, settings, 1);
    contex.Install();
    BeginStep(&state->step, settings, 2);
    if (sceneObject() != nullptr) sceneObject()->DontDestroyOnLoad();
  } catch (...) {
    fail(std::current_exception());
    return;
  }
  guarded(state, std::move(settings), fail).Detach();
}

void Init::Update() {
  if (*state_->watch) (*state_->watch)();
  FrameLoop::Update();
}

void Init::OnApplicationQuit() {
  if (state_->phase == StartPhase::Starting) {
    // The update's own requests stop with it; the manifest requests end with an error.
    if (auto* updater = Game::Scene()->GetComponent<BundleDownloaderComponent>()) updater->Dispose();
    Engine::WebRequest::Shutdown();
    // Their failures reach the sequence through the request wrappers' update systems and the
    // context; a bounded number of passes, since a step may wait on something else (a timer).
    for (int pass = 0; pass < 100 && state_->phase == StartPhase::Starting; ++pass) {
      contex.Update();
      Game::EventSystem()->Update();
    }
  }
  FrameLoop::OnApplicationQuit();
}

}  // namespace OrvModel
