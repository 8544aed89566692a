#pragma once

#include "core/FrameLoop.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace OrvModel {

// Where the start-up sequence stands.
enum class StartPhase {
  NotStarted,  // the start-up object exists, its first frame has not come yet
  Starting,    // the sequence runs (suspended at the content step or the UI packages meanwhile)
  Running,     // the gameplay module was entered; frames call its hooks
  Failed,      // a step failed (logged); frames go on without the steps after it
};

// The start-up object of a game client: the frame loop of FrameLoop, and before the first frame
// the start-up sequence, which takes the runtime from an empty registry to a running gameplay
// module in 14 steps (see StepNames). The sequence is one task nobody awaits; it is suspended at
// the content step (8) and the UI packages (10) while frames go on. Any exception ends it: it is
// logged with Log::Error, what earlier steps created stays, and nothing retries.
//
// Every step begun is logged as "start-up: <n>/14 <name>"; the end as "start-up: running" or
// "start-up: failed at <n>/14 <name>" (a warning, after the error).
class Init : public FrameLoop {
 public:
  static constexpr int StepCount = 14;
  // The names of the steps, in order (index 0 is step 1).
  static const std::array<std::string_view, StepCount> StepNames;

  // Addresses that replace those of the built-in global configuration right after it is read
  // (step 4): a host pointing the client at a server of its own.
  struct GlobalOverrides {
    std::optional<std::string> BundleServerUrl;  // the content server
    std::optional<std::string> Address;          // the game server, host:port
  };
  GlobalOverrides overrides;

  // When set, the content step (8) first brings the writable bundle folder in line with the
  // content server (a BundleDownloaderComponent on the root scene, its progress logged), before
  // the manifest bundle is opened. It needs a writable bundle folder apart from the read-only one
  // (a phone or tablet platform); otherwise step 8 fails. Off by default.
  bool UpdateContent = false;

  // Called as each step begins, with its number (1 to 14), after its log line: for hosts and
  // tests that watch the sequence. What it throws fails that step like any other failure.
  std::function<void(int)> OnStep;

  // Runs the start-up sequence (steps 1 and 2 install the context and keep the object).
  void Start() override;
  // At quit: a sequence still starting is stopped first (the content update disposed, web
  // requests ended, its failure drained), so that nothing of it is left waiting while the game
  // closes; then the quit hook and Game::Close() as in FrameLoop.
  void OnApplicationQuit() override;
  // Every frame: the update's progress while the content update runs, then FrameLoop's frame.
  void Update() override;

  StartPhase phase() const { return state_->phase; }
  // The step under way, or the last one begun (1 to 14); 0 before the start.
  int step() const { return state_->step; }
  // The full text of the exception that ended the sequence; empty unless Failed.
  const std::string& failure() const { return state_->failure; }

 private:
  struct State {
    StartPhase phase = StartPhase::NotStarted;
    int step = 0;
    std::string failure;
    // Logs the content update's progress; set while the update runs (shared with it).
    std::shared_ptr<std::function<void()>> watch = std::make_shared<std::function<void()>>();
  };
  // Shared with the running sequence, which may outlive the object (a quit while suspended).
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace OrvModel
