// orv-client: the client host. Runs the runtime headless on the engine layer: one scene object
// carries the start-up object, the frame loop runs until interrupted or for a number of frames.

#include "core/Init.h"
#include "core/Log.h"
#include "net/transport/NetworkThread.h"
#include "orv/Model.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/loop/Time.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <map>

namespace {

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
  CLI11_PARSE(app, argc, argv);

  Engine::Host::SetPlatform(platform);
  Engine::Host::SetScreen(width, height);
  Engine::Host::SetContentFolder(content);
  Engine::Host::SetDataFolder(data);
  Engine::Host::SetProductName(productName);

  try {
    Engine::Console::SetLogFile(logFile);
  } catch (const std::exception& e) {
    std::cerr << "orv-client: " << e.what() << "\n";
    return 2;
  }
  Engine::Application::InstallSignalHandlers();

  auto* host = Engine::SceneObject::Create("Init");
  auto* init = host->AddComponent<OrvModel::Init>();  // Awake sets the target frame rate to 60
  init->StartUp = [] { OrvModel::RegisterModel(); };
  Engine::Application::SetTargetFrameRate(frameRate);

  OrvModel::Log::Info("orv-client: frame loop started");
  Engine::Application::Run(frames);
  // Quit closed the game; socket operations still in flight end (aborted) and are drained here.
  OrvModel::NetworkThread::Stop();
  init->contex.Update();
  OrvModel::Log::Info("orv-client: quit after " + std::to_string(Engine::Time::frameCount()) + " frames");
  return 0;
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
