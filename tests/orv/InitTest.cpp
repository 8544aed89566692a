// The start-up sequence of Init against the demo content as the build makes it: the steps in
// order, the phases, frames while it waits, the content update from a real orv-server, and the
// failures that end it.

#include "config/ConfigComponent.h"
#include "config/GlobalConfigComponent.h"
#include "config/LevelConfig.h"
#include "content/ResourcesComponent.h"
#include "core/EventProxy.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Hotfix.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"
#include "net/ServerProcess.h"
#include "net/transport/NetworkThread.h"
#include "orv/Init.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/tween/Tween.h"
#include "platform/xui/Package.h"
#include "platform/xui/TranslationSource.h"
#include "platform/xui/UIComponent.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/UISettings.h"
#include "support/FrameworkFixture.h"
#include "support/ToolkitReset.h"
#include "ui/SUIHotfix.h"
#include "ui/SUIManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace OrvModel;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class InitTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    OrvTest::ResetToolkit();
    Engine::SceneManager::Reset();
    Engine::Application::Reset();
    Engine::Host::Reset();
    Engine::Host::SetScreen(1080, 1920);
    // A phone: downloaded content goes to <data>/<product>/, apart from the shipped content.
    Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
    fs::copy(ORV_DEMO_CONTENT_DIR, folder.Path() / "content", fs::copy_options::recursive);
    Engine::Host::SetContentFolder(folder / "content");
    Engine::Host::SetDataFolder(folder / "data");
    Engine::Resources::SetRoot(ORV_DEMO_RESOURCES_DIR);
    init = Engine::SceneObject::Create("Init")->AddComponent<Init>();
    // Nothing listens on port 1: the module's connection attempts fail at once, on loopback.
    init->overrides.Address = "127.0.0.1:1";
  }
  void TearDown() override {
    Engine::Application::Shutdown();
    NetworkThread::Stop();
    init->contex.Update();
    FrameworkFixture::TearDown();
    init->contex.Update();
    OrvTest::ResetToolkit();
    Engine::SceneManager::Reset();
    Engine::Application::Reset();
    Engine::Resources::SetRoot("");
    Engine::Host::Reset();
  }

  // orv-server serving the second content version over HTTP on a free port.
  static std::vector<std::string> ContentServerArgs() {
    return {"--port", "0", "--kcp-port", "0", "--http-port", "0", "--content", ORV_DEMO_CONTENT_V2_DIR, "--quiet", "--frames", "60000"};
  }
  // Points the sequence's updater at `server` and turns the update on; false when the server
  // announced no content port.
  bool UpdateFrom(const OrvTest::ServerProcess& server) {
    const std::string httpPort = server.WaitFor(std::regex(R"(content on http://127\.0\.0\.1:(\d+)/)"));
    if (httpPort.empty()) return false;
    init->overrides.BundleServerUrl = "http://127.0.0.1:" + httpPort + "/";
    init->UpdateContent = true;
    return true;
  }

  // Runs engine frames (1 ms apart) until the condition holds or `ms` have passed.
  static bool FramesUntil(const std::function<bool()>& condition, int ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      Engine::Application::Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
  }

  bool Settled() const { return init->phase() == StartPhase::Running || init->phase() == StartPhase::Failed; }

  // The account lines of the sequence, in order.
  std::vector<std::string> StartUpLines() const {
    std::vector<std::string> lines;
    for (const std::string& text : log.Texts(LogSeverity::Information)) {
      if (text.rfind("start-up: ", 0) == 0 && std::regex_match(text, std::regex(R"(start-up: (\d+/14 .*|running))"))) {
        lines.push_back(text);
      }
    }
    return lines;
  }

  static bool ConfigBundleInUse() {
    return ResourcesComponent::Instance != nullptr && ResourcesComponent::Instance->bundles.count("config.bndl") != 0;
  }

  OrvTest::TempDir folder;
  Init* init = nullptr;
};

TEST_F(InitTest, StepsRunInOrderAndEndWithTheModuleEntered) {
  struct Seen {
    int step;
    StartPhase phase;
    bool configOpen;
    bool moduleLoaded;
  };
  std::vector<Seen> seen;
  // Posted as step 10 begins; it runs in a frame's drain while the UI bundles load on workers.
  bool drainedAtStep10 = false;
  init->OnStep = [&](int step) {
    seen.push_back({step, init->phase(), ConfigBundleInUse(), Game::Hotfix()->appDomain != nullptr});
    if (step == 10) init->contex.Add([&] { drainedAtStep10 = init->step() == 10 && !Game::Hotfix()->Update; });
  };
  EXPECT_EQ(init->phase(), StartPhase::NotStarted);
  EXPECT_EQ(init->step(), 0);
  Engine::Application::Step();
  ASSERT_TRUE(FramesUntil([&] { return Settled(); })) << "still at step " << init->step();
  ASSERT_EQ(init->phase(), StartPhase::Running) << init->failure();
  EXPECT_TRUE(init->failure().empty());

  std::vector<std::string> expected;
  for (int n = 1; n <= Init::StepCount; ++n) {
    expected.push_back("start-up: " + std::to_string(n) + "/14 " + std::string(Init::StepNames[static_cast<size_t>(n - 1)]));
  }
  expected.push_back("start-up: running");
  EXPECT_EQ(StartUpLines(), expected);

  ASSERT_EQ(seen.size(), 14u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].step, static_cast<int>(i) + 1);
    EXPECT_EQ(seen[i].phase, StartPhase::Starting) << "step " << seen[i].step;
    // "config.bndl" is in use only between the opening (11) and the release (13).
    EXPECT_EQ(seen[i].configOpen, seen[i].step == 12 || seen[i].step == 13) << "step " << seen[i].step;
    // The module is loaded at step 9 and not before.
    EXPECT_EQ(seen[i].moduleLoaded, seen[i].step >= 10) << "step " << seen[i].step;
  }
  EXPECT_FALSE(ConfigBundleInUse());
  EXPECT_TRUE(drainedAtStep10) << "a frame drained the context, without a hook, while step 10 waited";

  Scene* scene = Game::Scene();
  ASSERT_NE(GlobalConfigComponent::Instance, nullptr);
  EXPECT_EQ(GlobalConfigComponent::Instance->GlobalProto.Address, "127.0.0.1:1") << "the override replaced KV's";
  EXPECT_EQ(GlobalConfigComponent::Instance->GlobalProto.BundleVersion, "1.0") << "the rest is KV's";
  EXPECT_FALSE(GlobalConfigComponent::Instance->GlobalProto.CodePublicKey.empty());
  // The tables were read while "config.bndl" was open; a later lookup needs no bundle.
  auto* config = scene->GetComponent<ConfigComponent>();
  ASSERT_NE(config, nullptr);
  EXPECT_NE(config->TryGet(TypeInfo::Of<LevelConfig>(), 2), nullptr);
  EXPECT_EQ(config->TryGet(TypeInfo::Of<LevelConfig>(), 3), nullptr) << "version 1 has two levels";
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: started"));
  EXPECT_TRUE(Game::Hotfix()->Update) << "the module installed its update hook";
  // The start-up object survives an engine scene change; a root object that is not kept does not.
  const auto kept = init->sceneObject()->WeakHandle();
  const auto other = Engine::SceneObject::Create("Other")->WeakHandle();
  Engine::SceneManager::RegisterScene("Map", nullptr);
  const auto load = Engine::SceneManager::LoadSceneAsync("Map");
  ASSERT_TRUE(FramesUntil([&] { return load->isDone(); }, 2000));
  Engine::Application::Step();
  EXPECT_TRUE(other.expired());
  EXPECT_FALSE(kept.expired());
  EXPECT_EQ(init->phase(), StartPhase::Running);
}

TEST_F(InitTest, UpdatesFromTheContentServerWhileFramesGoOnWithoutHooks) {
  OrvTest::ServerProcess server(ORV_SERVER_PATH, ContentServerArgs());
  ASSERT_TRUE(UpdateFrom(server)) << server.Output();
  // When the content step is over ("LoadingBegin" has run), the update form opened before the
  // update is still the only one on screen, its bar filled to the end of its track.
  const SUIHotfix* updateForm = nullptr;
  const SUIHotfix* formAfterStep = nullptr;
  int loadingObjects = -1;
  float barWidth = -1;
  float trackWidth = -2;
  init->OnStep = [&](int step) {
    if (step != 9) return;
    formAfterStep = SUIManager::GetUI<SUIHotfix>().get();
    loadingObjects = 0;
    for (const auto& child : XUI::UIRoot::Instance()->GetChildren()) loadingObjects += child->name() == "loading" ? 1 : 0;
    if (formAfterStep == nullptr || formAfterStep->GComponent() == nullptr) return;
    barWidth = formAfterStep->GComponent()->GetChild("GS_Value")->width();
    trackWidth = formAfterStep->GComponent()->GetChild("barBg")->width();
  };

  Engine::Application::Step();
  ASSERT_EQ(init->step(), 8);
  ASSERT_EQ(init->phase(), StartPhase::Starting);
  // The update form is up while the update runs, its bar empty until the files arrive.
  updateForm = SUIManager::GetUI<SUIHotfix>().get();
  ASSERT_NE(updateForm, nullptr);
  ASSERT_NE(updateForm->GComponent(), nullptr);
  EXPECT_TRUE(updateForm->GComponent()->onStage());
  EXPECT_EQ(updateForm->GComponent()->GetChild("GS_Value")->width(), 0);
  // While the update runs, each frame drains the context and runs the update systems (the root
  // scene's timers); no hook is set, so none is called.
  bool drained = false;
  init->contex.Add([&] { drained = true; });
  bool timerFired = false;
  auto wait = [&]() -> Task<> {
    co_await Game::Scene()->GetComponent<TimerComponent>()->WaitAsync(50);
    timerFired = true;
  };
  wait().Detach();
  ASSERT_TRUE(FramesUntil([&] { return timerFired || init->step() != 8; }, 5000));
  EXPECT_TRUE(drained);
  EXPECT_TRUE(timerFired);
  EXPECT_EQ(init->step(), 8) << "the update waits 500 ms before it compares, so frames passed at step 8";
  EXPECT_FALSE(Game::Hotfix()->Update);
  EXPECT_EQ(Game::Hotfix()->appDomain, nullptr);

  ASSERT_TRUE(FramesUntil([&] { return Settled(); })) << "still at step " << init->step();
  ASSERT_EQ(init->phase(), StartPhase::Running) << init->failure();
  EXPECT_EQ(formAfterStep, updateForm);
  EXPECT_EQ(loadingObjects, 1);
  EXPECT_EQ(barWidth, trackWidth);
  EXPECT_EQ(trackWidth, 800);
  // The module replaced it with its game screen.
  EXPECT_EQ(SUIManager::GetUI<SUIHotfix>(), nullptr);
  // The writable folder now holds version 2's changed files and manifest, byte for byte.
  const fs::path writable = folder.Path() / "data" / "Orv";
  for (const char* name : {"code.bndl", "config.bndl"}) {
    EXPECT_EQ(ReadFile(writable / name), ReadFile(fs::path(ORV_DEMO_CONTENT_V2_DIR) / name)) << name;
  }
  EXPECT_NE(ReadFile(writable / "Version.txt").find("{\"Version\":2,"), std::string::npos) << "the server's manifest is stored";
  EXPECT_FALSE(fs::exists(writable / "unit.bndl")) << "unchanged files are not downloaded";
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "start-up: content updated: 2 files"));
  bool progress = false;
  for (const std::string& text : log.Texts(LogSeverity::Information)) {
    progress = progress || std::regex_match(text, std::regex(R"(start-up: downloading \d+ bytes: 100%)"));
  }
  EXPECT_TRUE(progress) << "the update's progress is logged up to 100%";
  // The tables and the module came from the download: version 2 has a third level, and its
  // module was verified with KV's public key (it lies in the writable folder).
  auto* config = Game::Scene()->GetComponent<ConfigComponent>();
  ASSERT_NE(config, nullptr);
  EXPECT_NE(config->TryGet(TypeInfo::Of<LevelConfig>(), 3), nullptr);
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: started"));
}

TEST_F(InitTest, AQuitDuringTheUpdateStopsTheSequenceBeforeTheGameCloses) {
  OrvTest::ServerProcess server(ORV_SERVER_PATH, ContentServerArgs());
  ASSERT_TRUE(UpdateFrom(server)) << server.Output();
  Engine::Application::Step();  // the server's manifest is requested
  ASSERT_EQ(init->step(), 8);
  // The manifest request ends with an error, the sequence fails, and only then the game closes
  // (nothing of the update is left waiting on a request the closing game frees).
  Engine::Application::Shutdown();
  EXPECT_EQ(init->phase(), StartPhase::Failed);
  EXPECT_EQ(init->step(), 8);
  EXPECT_NE(init->failure().find("web requests shut down"), std::string::npos) << init->failure();
}

TEST_F(InitTest, UpdatingWithoutAWritableFolderApartFailsTheContentStep) {
  Engine::Host::SetPlatform(Engine::RuntimePlatform::LinuxEditor);
  init->UpdateContent = true;
  Engine::Application::Step();
  EXPECT_EQ(init->phase(), StartPhase::Failed);
  EXPECT_EQ(init->step(), 8);
  EXPECT_NE(init->failure().find("needs a writable bundle folder apart from the read-only one"), std::string::npos)
      << init->failure();
}

// A missing file ends the sequence at its step; the frames go on without hooks.
struct MissingFile {
  const char* file;
  int step;
};

void PrintTo(const MissingFile& missing, std::ostream* out) { *out << missing.file << " missing"; }

class InitFailureTest : public InitTest, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(InitFailureTest, EndsTheSequenceThereAndFramesGoOnWithoutHooks) {
  fs::remove(folder.Path() / "content" / GetParam().file);
  bool loadingFinished = false;
  init->OnStep = [&](int step) {
    if (step != 4) return;
    Game::EventSystem()->RegisterEvent("LoadingFinish",
                                       MakeRef<EventProxy>([&](std::vector<std::any>&) { loadingFinished = true; }));
  };
  Engine::Application::Step();
  ASSERT_TRUE(FramesUntil([&] { return Settled(); })) << "still at step " << init->step();
  ASSERT_EQ(init->phase(), StartPhase::Failed);
  EXPECT_EQ(init->step(), GetParam().step);
  // The exception's full text at error severity, naming the missing bundle (the bundle manager
  // may have said why in a line of its own before); the account names the step.
  const auto errors = log.Texts(LogSeverity::Error);
  ASSERT_FALSE(errors.empty());
  EXPECT_LE(errors.size(), 2u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors.back().find(GetParam().file), std::string::npos) << errors.back();
  EXPECT_EQ(init->failure(), errors.back());
  EXPECT_TRUE(log.Contains(LogSeverity::Warning, "start-up: failed at " + std::to_string(GetParam().step) + "/14 "));
  EXPECT_FALSE(log.Contains(LogSeverity::Information, "start-up: running"));

  EXPECT_EQ(loadingFinished, GetParam().step > 8) << "\"LoadingFinish\" is raised only when the content step succeeds";
  EXPECT_EQ(Game::Hotfix()->appDomain != nullptr, GetParam().step > 9) << "the module is loaded at step 9";
  EXPECT_EQ(Game::Scene()->GetComponent<ConfigComponent>(), nullptr);
  EXPECT_FALSE(log.Contains(LogSeverity::Information, "demo module: started"));
  EXPECT_FALSE(Game::Hotfix()->Update || Game::Hotfix()->LateUpdate || Game::Hotfix()->OnQuit);

  // Frames go on: the context is drained, the timers run, nothing retries the sequence.
  int drained = 0;
  for (int i = 0; i < 5; ++i) {
    init->contex.Add([&] { ++drained; });
    Engine::Application::Step();
  }
  EXPECT_EQ(drained, 5);
  EXPECT_EQ(init->phase(), StartPhase::Failed);
  EXPECT_EQ(log.Texts(LogSeverity::Error).size(), errors.size());
}

INSTANTIATE_TEST_SUITE_P(Steps, InitFailureTest,
                         ::testing::Values(MissingFile{"StreamingAssets", 8}, MissingFile{"code.bndl", 9},
                                           MissingFile{"config.bndl", 11}),
                         [](const auto& info) { return std::string("Step") + std::to_string(info.param.step); });

}  // namespace
