// orv-client: the client host. Runs the runtime headless on the engine layer: one scene object
// carries the start-up object, the frame loop runs until interrupted or for a number of frames.

#include "bridges/BridgeTypes.h"
#include "bridges/FakeNativeSide.h"
#include "content/BundleHelper.h"
#include "content/ResourcesComponent.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Hotfix.h"
#include "core/Init.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "net/transport/NetworkThread.h"
#include "orv/Model.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/content/Resources.h"
#include "platform/xui/PngRenderer.h"
#include "platform/xui/UIRoot.h"
#include "ui/LoadingCanvasController.h"
#include "ui/UIManagerComponent.h"
#include "ui/UIResourcesComponent.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The read-only content folder must exist and be listable; otherwise the empty string.
std::string CheckContentFolder(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return "--content " + path + ": no such folder";
  if (!fs::is_directory(path, ec)) return "--content " + path + ": not a folder";
  if (::access(path.c_str(), R_OK | X_OK) != 0) return "--content " + path + ": not readable";
  return {};
}

// The writable data folder is created when missing (the first run of a game has none).
std::string CheckDataFolder(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    fs::create_directories(path, ec);
    if (ec) return "--data " + path + ": cannot create the folder: " + ec.message();
  }
  if (!fs::is_directory(path, ec)) return "--data " + path + ": not a folder";
  if (::access(path.c_str(), R_OK | W_OK | X_OK) != 0) return "--data " + path + ": not writable";
  return {};
}

// With --verbose, every moment of the frame loop says what it runs, at debug level.
class VerboseInit : public OrvModel::Init {
 public:
  void Start() override {
    OrvModel::Log::Debug("orv-client: start: install the main-thread context, then the start-up sequence");
    Init::Start();
  }
  void Update() override {
    OrvModel::Log::Debug("orv-client: frame " + std::to_string(Engine::Time::frameCount()) + " (" +
                         std::to_string(static_cast<int>(Engine::Time::deltaTime() * 1000.0f)) +
                         " ms): update: drain the main-thread context, " + HookText(OrvModel::Game::Hotfix()->Update) +
                         " update hook, start and update systems of " +
                         std::to_string(OrvModel::Game::EventSystem()->ComponentCount()) + " components");
    Init::Update();
  }
  void LateUpdate() override {
    OrvModel::Log::Debug("orv-client: frame " + std::to_string(Engine::Time::frameCount()) + ": late update: " +
                         HookText(OrvModel::Game::Hotfix()->LateUpdate) + " late-update hook, late-update systems");
    Init::LateUpdate();
  }
  void OnApplicationQuit() override {
    OrvModel::Log::Debug("orv-client: quit: " + HookText(OrvModel::Game::Hotfix()->OnQuit) +
                         " quit hook, then close the game (dispose every component)");
    Init::OnApplicationQuit();
  }

 private:
  template <class Hook>
  static std::string HookText(const Hook& hook) {
    return hook ? "the module's" : "no module";
  }
};

// Draws the UI root into a PNG file at quit, before the runtime closes (it sits on the start-up
// object's scene object ahead of Init, so its quit call comes first).
class ScreenshotOnQuit : public Engine::Behaviour {
 public:
  explicit ScreenshotOnQuit(std::string path) : path_(std::move(path)) {}
  void OnApplicationQuit() override {
    try {
      XUI::PngRenderer::Render(*XUI::UIRoot::Instance(), path_);
      OrvModel::Log::Info("orv-client: screenshot written to " + path_);
    } catch (const std::exception& e) {
      OrvModel::Log::Error("orv-client: the screenshot was not written: " + std::string(e.what()));
      failed = true;
    }
  }
  static inline bool failed = false;

 private:
  std::string path_;
};

// The UI steps of the start-up: the bundle manager, the form manager with the screen matching,
// the start-up content step (its "LoadingBegin" opens the update form), then the UI and cat bundles.
OrvModel::Task<> StartUI() {
  using namespace OrvModel;
  try {
    Scene* scene = Game::Scene();
    if (scene->GetComponent<ResourcesComponent>() == nullptr) scene->AddComponent<ResourcesComponent>();
    scene->AddComponent<UIManagerComponent>()->ScreenMatch();
    co_await BundleHelper::DownloadBundle();
    co_await scene->AddComponent<UIResourcesComponent>()->Load();
  } catch (const std::exception& e) {
    Log::Error(e);
  }
}

// Runs the client host; returns the exit status.
int Run(int argc, char** argv) {
  CLI::App app{"Orv client host: runs the frame loop of the runtime"};
  app.option_defaults()->always_capture_default();
  int64_t frames = -1;
  int frameRate = 60;
  std::string logFile;
  app.add_option("--frames", frames, "number of frames to run; -1 runs until interrupted");
  app.add_option("--frame-rate", frameRate, "target frames per second; 0 runs unthrottled")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--log-file", logFile, "also write the console log to this file (default: none)");
  bool verbose = false;
  app.add_flag("--verbose,-v", verbose, "log what each step of the frame loop runs, at debug level");
  std::string content = "content";
  std::string data = (std::filesystem::temp_directory_path() / "orv-client").string();
  std::string productName = "Orv";
  app.add_option("--content", content, "read-only content folder (the application package's streaming assets); must exist");
  app.add_option("--data", data, "writable data folder; created when missing");
  app.add_option("--product", productName, "product name");
  std::string resources = "resources";
  app.add_option("--resources", resources, "built-in resources folder (resources.json and its assets)")
      ->capture_default_str();
  std::string screenshot;
  app.add_option("--screenshot", screenshot, "at quit, draw the UI into this PNG file (default: none)");
  const std::map<std::string, Engine::RuntimePlatform> platforms = {
      {"android", Engine::RuntimePlatform::Android},           {"iphone", Engine::RuntimePlatform::IPhonePlayer},
      {"windows-editor", Engine::RuntimePlatform::WindowsEditor}, {"osx-editor", Engine::RuntimePlatform::OSXEditor},
      {"linux-editor", Engine::RuntimePlatform::LinuxEditor},  {"other", Engine::RuntimePlatform::Other}};
  std::string platformName = "linux-editor";
  std::vector<std::string> platformNames;
  for (const auto& entry : platforms) platformNames.push_back(entry.first);
  app.add_option("--platform", platformName, "running platform")->check(CLI::IsMember(platformNames, CLI::ignore_case));
  int width = 1080;
  int height = 1920;
  app.add_option("--width", width, "screen width in pixels")->check(CLI::PositiveNumber);
  app.add_option("--height", height, "screen height in pixels")->check(CLI::PositiveNumber);
  std::string nativeScript;
  app.add_option("--native-script", nativeScript,
                 "answer native calls from this JSON script, {\"<native method>\": \"<object>.<callback>\"} "
                 "(default: none; native calls are only recorded)");
  CLI11_PARSE(app, argc, argv);
  // The content folder first: a bad one stops the run before the data folder is created.
  std::string problem = CheckContentFolder(content);
  if (problem.empty()) problem = CheckDataFolder(data);
  if (!problem.empty()) {
    OrvModel::Log::Error("orv-client: " + problem);
    return 2;
  }

  Engine::Host::SetPlatform(platforms.at(CLI::detail::to_lower(platformName)));
  Engine::Host::SetScreen(width, height);
  Engine::Host::SetContentFolder(content);
  Engine::Host::SetDataFolder(data);
  Engine::Host::SetProductName(productName);
  Engine::Resources::SetRoot(resources);

  try {
    Engine::Console::SetLogFile(logFile);
  } catch (const std::exception& e) {
    std::cerr << "orv-client: " << e.what() << "\n";
    return 2;
  }
  Engine::Application::InstallSignalHandlers();
  if (!nativeScript.empty()) {
    try {
      std::ifstream file(nativeScript, std::ios::binary);
      if (!file) throw std::invalid_argument("cannot read " + nativeScript);
      std::stringstream text;
      text << file.rdbuf();
      OrvModel::FakeNativeSide::InstallJson(text.str());
    } catch (const std::exception& e) {
      OrvModel::Log::Error(std::string("orv-client: --native-script: ") + e.what());
      return 2;
    }
  }

  auto* host = Engine::SceneObject::Create("Init");
  if (!screenshot.empty()) host->AddComponent<ScreenshotOnQuit>(screenshot);
  // Awake sets the target frame rate to 60; --frame-rate is applied after it.
  OrvModel::Init* init = verbose ? host->AddComponent<VerboseInit>() : host->AddComponent<OrvModel::Init>();
  init->StartUp = [] {
    OrvModel::RegisterModel();
    StartUI().Detach();
  };
  // The start scene's busy indicator and platform bridges.
  Engine::SceneObject::Create("LoadingCanvas")->AddComponent<OrvModel::LoadingCanvasController>();
  OrvModel::CreateBridgeObjects();
  Engine::Application::SetTargetFrameRate(frameRate);

  OrvModel::Log::Info("orv-client: frame loop started");
  Engine::Application::Run(frames);
  // Quit closed the game; socket operations still in flight end (aborted) and are drained here.
  OrvModel::NetworkThread::Stop();
  init->contex.Update();
  OrvModel::Log::Info("orv-client: quit after " + std::to_string(Engine::Time::frameCount()) + " frames");
  return ScreenshotOnQuit::failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever escapes the frame loop ends the process with one line, not a trace or a crash.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "orv-client: " << e.what() << "\n";
    return 1;
  }
}
