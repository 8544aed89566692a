// orv-client: the client host. Runs the runtime headless on the engine layer: one scene object
// carries the start-up object, the frame loop runs until interrupted or for a number of frames.

#include "bridges/BridgeTypes.h"
#include "bridges/FakeNativeSide.h"
#include "content/BundleHelper.h"
#include "content/ResourcesComponent.h"
#include "core/Game.h"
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

#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <map>

namespace {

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
  int64_t frames = -1;
  int frameRate = 60;
  std::string logFile;
  app.add_option("--frames", frames, "number of frames to run (default: until interrupted)");
  app.add_option("--frame-rate", frameRate, "target frames per second; 0 runs unthrottled")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--log-file", logFile, "also write the console log to this file");
  std::string content = "content";
  std::string data = (std::filesystem::temp_directory_path() / "orv-client").string();
  std::string productName = "Orv";
  app.add_option("--content", content, "read-only content folder (the application package's streaming assets)");
  app.add_option("--data", data, "writable data folder");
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
  Engine::RuntimePlatform platform = Engine::RuntimePlatform::LinuxEditor;
  app.add_option("--platform", platform, "running platform")->transform(CLI::CheckedTransformer(platforms, CLI::ignore_case));
  int width = 1080;
  int height = 1920;
  app.add_option("--width", width, "screen width in pixels")->check(CLI::PositiveNumber);
  app.add_option("--height", height, "screen height in pixels")->check(CLI::PositiveNumber);
  std::string nativeScript;
  app.add_option("--native-script", nativeScript,
                 "answer native calls from this JSON script, {\"<native method>\": \"<object>.<callback>\"} "
                 "(default: none; native calls are only recorded)");
  CLI11_PARSE(app, argc, argv);

  Engine::Host::SetPlatform(platform);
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
  auto* init = host->AddComponent<OrvModel::Init>();  // Awake sets the target frame rate to 60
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
