// orv-client: the client host. Runs the frame loop headless with the runtime's module registered.

#include "core/Init.h"
#include "core/Log.h"
#include "orv/Model.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

std::atomic<bool> quitRequested{false};

void RequestQuit(int) { quitRequested.store(true); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Orv client host: runs the frame loop of the runtime"};
  int64_t frames = -1;
  int frameRate = 60;
  app.add_option("--frames", frames, "number of frames to run (default: until interrupted)");
  app.add_option("--frame-rate", frameRate, "target frames per second; 0 runs unthrottled")->check(CLI::NonNegativeNumber);
  CLI11_PARSE(app, argc, argv);

  std::signal(SIGINT, RequestQuit);
  std::signal(SIGTERM, RequestQuit);

  OrvModel::Init init;
  init.StartUp = [] { OrvModel::RegisterModel(); };
  init.Start();
  OrvModel::Log::Info("orv-client: frame loop started");

  using Clock = std::chrono::steady_clock;
  const auto frameTime = frameRate > 0 ? std::chrono::nanoseconds(1'000'000'000 / frameRate) : std::chrono::nanoseconds(0);
  auto nextFrame = Clock::now();
  int64_t frame = 0;
  int exitCode = 0;
  try {
    for (; !quitRequested.load() && (frames < 0 || frame < frames); ++frame) {
      init.Update();
      init.LateUpdate();
      if (frameTime.count() > 0) {
        nextFrame += frameTime;
        std::this_thread::sleep_until(nextFrame);
      }
    }
  } catch (const std::exception& e) {
    OrvModel::Log::Error(e);
    exitCode = 1;
  }
  init.OnApplicationQuit();
  OrvModel::Log::Info("orv-client: quit after " + std::to_string(frame) + " frames");
  return exitCode;
}
