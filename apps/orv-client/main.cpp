// orv-client: the client host. Runs the runtime headless on the engine layer: one scene object
// carries the start-up object, the frame loop runs until interrupted or for a number of frames.

#include "core/Init.h"
#include "core/Log.h"
#include "orv/Model.h"
#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
  CLI::App app{"Orv client host: runs the frame loop of the runtime"};
  int64_t frames = -1;
  int frameRate = 60;
  std::string logFile;
  app.add_option("--frames", frames, "number of frames to run (default: until interrupted)");
  app.add_option("--frame-rate", frameRate, "target frames per second; 0 runs unthrottled")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--log-file", logFile, "also write the console log to this file");
  CLI11_PARSE(app, argc, argv);

  try {
    Engine::Console::SetLogFile(logFile);
  } catch (const std::exception& e) {
    OrvModel::Log::Error(e);
    return 2;
  }
  Engine::Application::InstallSignalHandlers();

  auto* host = Engine::SceneObject::Create("Init");
  auto* init = host->AddComponent<OrvModel::Init>();  // Awake sets the target frame rate to 60
  init->StartUp = [] { OrvModel::RegisterModel(); };
  Engine::Application::SetTargetFrameRate(frameRate);

  OrvModel::Log::Info("orv-client: frame loop started");
  Engine::Application::Run(frames);
  OrvModel::Log::Info("orv-client: quit after " + std::to_string(Engine::Time::frameCount()) + " frames");
  return 0;
}
