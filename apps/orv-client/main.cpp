// orv-client: the client host. Runs the runtime headless on the engine layer: one scene object
// carries the start-up object, whose start-up sequence updates the content from the content server,
// loads the signed gameplay module and enters it; the frame loop runs until interrupted or for a
// number of frames. It prints a short account: one line per start-up step, the update's progress,
// the gameplay module's "demo module: " lines, warnings and errors (--verbose prints every line).

#include "bridges/BridgeTypes.h"
#include "bridges/FakeNativeSide.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Hotfix.h"
#include "core/Log.h"
#include "net/transport/NetworkThread.h"
#include "orv/Init.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/xui/PngRenderer.h"
#include "platform/xui/TreeDump.h"
#include "platform/xui/UIRoot.h"
#include "ui/LoadingCanvasController.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef ORV_BUILD_CONTENT_DIR
#define ORV_BUILD_CONTENT_DIR "content"
#endif
#ifndef ORV_BUILD_RESOURCES_DIR
#define ORV_BUILD_RESOURCES_DIR "resources"
#endif

namespace {

namespace fs = std::filesystem;

// The folder of the running executable, or "" when it cannot be read.
fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

// `name` next to the executable when that folder exists there, else the demo's folder in the build.
std::string NextToExecutableOr(const std::string& name, const std::string& built) {
  const fs::path folder = ExecutableFolder();
  std::error_code ec;
  if (!folder.empty() && fs::is_directory(folder / name, ec)) return (folder / name).string();
  return built;
}

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share (XDG base directories), else the
// temporary folder.
std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return (fs::path(home) / ".local" / "share").string();
  return fs::temp_directory_path().string();
}

// The read-only content folder must exist and be listable; otherwise the reason.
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

// A text the command line hands on as a server address: printable, no blanks.
std::string CheckAddressText(const std::string& flag, const std::string& text) {
  if (text.empty()) return flag + ": empty";
  for (const unsigned char c : text) {
    if (c <= ' ' || c == 0x7f) return flag + " " + text + ": holds a blank or a control character";
  }
  return {};
}

// Whether a log line belongs to the short account printed without --verbose.
bool InAccount(Engine::Severity severity, std::string_view text) {
  if (severity != Engine::Severity::Information) return true;
  for (std::string_view prefix : {"start-up: ", "demo module: ", "orv-client: "}) {
    if (text.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// With --verbose, every moment of the frame loop says what it runs, at debug level.
class VerboseInit : public OrvModel::Init {
 public:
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

// Draws the UI root into a PNG file and/or writes its tree dump (text) at quit, before the runtime
// closes (it sits on the start-up object's scene object ahead of Init, so its quit call comes
// first). An empty path skips that output.
class ScreenshotOnQuit : public Engine::Behaviour {
 public:
  ScreenshotOnQuit(std::string path, std::string treePath) : path_(std::move(path)), treePath_(std::move(treePath)) {}
  void OnApplicationQuit() override {
    if (!path_.empty()) {
      try {
        XUI::PngRenderer::Render(*XUI::UIRoot::Instance(), path_);
        OrvModel::Log::Info("orv-client: screenshot written to " + path_);
      } catch (const std::exception& e) {
        OrvModel::Log::Error("orv-client: the screenshot was not written: " + std::string(e.what()));
        failed = true;
      }
    }
    if (!treePath_.empty()) {
      std::ofstream out(treePath_, std::ios::binary | std::ios::trunc);
      out << XUI::DumpTree(*XUI::UIRoot::Instance());
      out.close();
      if (!out) {
        OrvModel::Log::Error("orv-client: the UI tree was not written to " + treePath_);
        failed = true;
      } else {
        OrvModel::Log::Info("orv-client: UI tree written to " + treePath_);
      }
    }
  }
  static inline bool failed = false;

 private:
  std::string path_;
  std::string treePath_;
};

// With --memory-every N: every N frames, the process's resident memory (from /proc/self/statm).
class MemoryReport : public Engine::Behaviour {
 public:
  explicit MemoryReport(int64_t every) : every_(every) {}
  void LateUpdate() override {
    if (++frames_ % every_ != 0) return;
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    if (!(statm >> pages >> resident)) return;
    const long long kb = resident * (::sysconf(_SC_PAGESIZE) / 1024);
    OrvModel::Log::Info("orv-client: frame " + std::to_string(frames_) + ": resident memory " + std::to_string(kb) + " kB");
  }

 private:
  int64_t every_;
  int64_t frames_ = 0;
};

// Set (from any thread that logs) once the --quit-when line was written; the behaviour below
// then asks the engine to quit, on the main thread.
std::atomic<bool> quitLineSeen{false};

class QuitWhenSeen : public Engine::Behaviour {
 public:
  void Update() override {
    if (quitLineSeen.load(std::memory_order_acquire)) Engine::Application::Quit();
  }
};

// Runs the client host; returns the exit status.
int Run(int argc, char** argv) {
  CLI::App app{
      "orv-client: the Orv client host. Runs the start-up sequence (content update from the content\n"
      "server, the signed gameplay module, the UI packages, the configuration tables) and the frame\n"
      "loop, headless. Prints one line per start-up step, the update's progress and the gameplay\n"
      "module's lines; exits 1 when the start-up failed or did not finish, 2 on unusable flags."};
  app.option_defaults()->always_capture_default();
  int64_t frames = -1;
  int frameRate = 60;
  std::string logFile;
  app.add_option("--frames", frames, "number of frames to run; -1 runs until interrupted (SIGINT/SIGTERM)");
  app.add_option("--frame-rate", frameRate, "target frames per second; 0 runs unthrottled")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--log-file", logFile, "also write every log line to this file (default: none)");
  bool verbose = false;
  app.add_flag("--verbose,-v", verbose,
               "print every log line (default: only the account: start-up steps, update progress, the "
               "module's lines, warnings and errors) and what each step of the frame loop runs");
  std::string content = NextToExecutableOr("content", ORV_BUILD_CONTENT_DIR);
  std::string data = UserDataFolder();
  std::string productName = "Orv";
  app.add_option("--content", content,
                 "read-only content folder (the application package's content): \"content\" next to the "
                 "executable when there, else the demo content of the build; must exist");
  app.add_option("--data", data,
                 "writable data folder ($XDG_DATA_HOME, else ~/.local/share); downloaded content goes to "
                 "<data>/<product>/; created when missing");
  app.add_option("--product", productName, "product name (the folder under --data)");
  std::string resources = NextToExecutableOr("resources", ORV_BUILD_RESOURCES_DIR);
  app.add_option("--resources", resources,
                 "built-in resources folder (\"KV\", language tables, \"UI/GengXin\"): \"resources\" next to "
                 "the executable when there, else the demo's of the build");
  std::string server;
  std::string bundleServerUrl;
  app.add_option("--server", server, "game server HOST:PORT, replacing KV's Address (default: KV's)");
  app.add_option("--bundle-server-url", bundleServerUrl,
                 "content server address up to the platform part, e.g. http://127.0.0.1:10080/, replacing "
                 "KV's BundleServerUrl (default: KV's)");
  bool noUpdate = false;
  app.add_flag("--no-update", noUpdate,
               "do not update the content from the content server before opening it (default: update on "
               "android and iphone, whose writable folder holds downloaded content)");
  int64_t memoryEvery = 0;
  app.add_option("--memory-every", memoryEvery, "every N frames, log the resident memory (0: never)")
      ->check(CLI::NonNegativeNumber);
  std::string quitWhen;
  app.add_option("--quit-when", quitWhen,
                 "quit after the frame in which a log line starting with this text was written, e.g. "
                 "\"demo module: played\" (default: none; --frames still bounds the run)");
  std::string screenshot;
  app.add_option("--screenshot", screenshot, "at quit, draw the last screen into this PNG file (default: none)");
  std::string uiTree;
  app.add_option("--ui-tree", uiTree,
                 "at quit, write the last screen's UI tree (one object per line) into this text file (default: none)");
  const std::map<std::string, Engine::RuntimePlatform> platforms = {
      {"android", Engine::RuntimePlatform::Android},           {"iphone", Engine::RuntimePlatform::IPhonePlayer},
      {"windows-editor", Engine::RuntimePlatform::WindowsEditor}, {"osx-editor", Engine::RuntimePlatform::OSXEditor},
      {"linux-editor", Engine::RuntimePlatform::LinuxEditor},  {"other", Engine::RuntimePlatform::Other}};
  std::string platformName = "android";
  std::vector<std::string> platformNames;
  for (const auto& entry : platforms) platformNames.push_back(entry.first);
  app.add_option("--platform", platformName,
                 "running platform; on the editor platforms content is read from --content only, never updated")
      ->check(CLI::IsMember(platformNames, CLI::ignore_case));
  int width = 1080;
  int height = 1920;
  app.add_option("--width", width, "screen width in pixels")->check(CLI::PositiveNumber);
  app.add_option("--height", height, "screen height in pixels")->check(CLI::PositiveNumber);
  std::string nativeScript;
  app.add_option("--native-script", nativeScript,
                 "answer native calls from this JSON script, {\"<native method>\": \"<object>.<callback>\"} "
                 "(default: the demo's script, every rewarded ad watched to the end)");
  bool nativeRecordOnly = false;
  app.add_flag("--native-record-only", nativeRecordOnly, "do not answer native calls, only record them");
  CLI11_PARSE(app, argc, argv);
  // The content folder first: a bad one stops the run before the data folder is created.
  std::string problem = CheckContentFolder(content);
  if (problem.empty()) problem = CheckDataFolder(data);
  if (problem.empty() && !server.empty()) problem = CheckAddressText("--server", server);
  if (problem.empty() && !bundleServerUrl.empty()) problem = CheckAddressText("--bundle-server-url", bundleServerUrl);
  if (!problem.empty()) {
    std::cerr << "orv-client: " << problem << "\n";
    return 2;
  }

  Engine::Host::SetPlatform(platforms.at(CLI::detail::to_lower(platformName)));
  Engine::Host::SetScreen(width, height);
  Engine::Host::SetContentFolder(content);
  Engine::Host::SetDataFolder(data);
  try {
    Engine::Host::SetProductName(productName);
  } catch (const std::exception& e) {
    std::cerr << "orv-client: --product " << productName << ": " << e.what() << "\n";
    return 2;
  }
  Engine::Resources::SetRoot(resources);

  try {
    Engine::Console::SetLogFile(logFile);
  } catch (const std::exception& e) {
    std::cerr << "orv-client: " << e.what() << "\n";
    return 2;
  }
  // Without --verbose the screen shows the account; the log file (if any) still gets every line.
  if (!verbose) Engine::Console::SetEcho(false);
  Engine::Console::SetListener([verbose, quitWhen](Engine::Severity severity, std::string_view text) {
    if (!quitWhen.empty() && text.substr(0, quitWhen.size()) == quitWhen) quitLineSeen.store(true, std::memory_order_release);
    if (verbose || !InAccount(severity, text)) return;
    (severity == Engine::Severity::Information ? std::cout : std::cerr) << text << std::endl;
  });
  Engine::Application::InstallSignalHandlers();
  if (nativeScript.empty() && !nativeRecordOnly) {
    // A desktop host has no phone: the demo's native side answers in its place.
    OrvModel::FakeNativeSide::Install(OrvModel::FakeNativeSide::DemoScript());
  } else if (!nativeScript.empty() && !nativeRecordOnly) {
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
  if (!screenshot.empty() || !uiTree.empty()) host->AddComponent<ScreenshotOnQuit>(screenshot, uiTree);
  if (memoryEvery > 0) host->AddComponent<MemoryReport>(memoryEvery);
  if (!quitWhen.empty()) host->AddComponent<QuitWhenSeen>();
  // Awake sets the target frame rate to 60; --frame-rate is applied after it.
  OrvModel::Init* init = verbose ? host->AddComponent<VerboseInit>() : host->AddComponent<OrvModel::Init>();
  if (!server.empty()) init->overrides.Address = server;
  if (!bundleServerUrl.empty()) init->overrides.BundleServerUrl = bundleServerUrl;
  init->UpdateContent = !noUpdate && Engine::Host::IsMobilePlatform();
  // The start scene's busy indicator and platform bridges.
  Engine::SceneObject::Create("LoadingCanvas")->AddComponent<OrvModel::LoadingCanvasController>();
  OrvModel::CreateBridgeObjects();
  Engine::Application::SetTargetFrameRate(frameRate);

  OrvModel::Log::Info("orv-client: content " + content + ", data " + data + ", platform " + platformName +
                      (init->UpdateContent ? ", content update on" : ", content update off"));
  Engine::Application::Run(frames);
  // Quit closed the game; socket operations still in flight end (aborted) and are drained here.
  OrvModel::NetworkThread::Stop();
  init->contex.Update();
  const int64_t ran = Engine::Time::frameCount();
  int status = ScreenshotOnQuit::failed ? 1 : 0;
  switch (init->phase()) {
    case OrvModel::StartPhase::Running:
      OrvModel::Log::Info("orv-client: quit after " + std::to_string(ran) + " frames");
      break;
    case OrvModel::StartPhase::Failed:
      OrvModel::Log::Error("orv-client: the start-up failed at step " + std::to_string(init->step()) + "/" +
                           std::to_string(OrvModel::Init::StepCount) + " (" +
                           std::string(OrvModel::Init::StepNames[static_cast<size_t>(std::max(init->step(), 1) - 1)]) +
                           "); quit after " + std::to_string(ran) + " frames");
      status = 1;
      break;
    default:
      OrvModel::Log::Error("orv-client: the start-up had not finished after " + std::to_string(ran) +
                           " frames (at step " + std::to_string(init->step()) + "/" +
                           std::to_string(OrvModel::Init::StepCount) + ")");
      status = 1;
      break;
  }
  Engine::Console::SetListener({});
  return status;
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
