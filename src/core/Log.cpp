/*
 * Sends log lines to one process-wide sink held in an atomic pointer, with null standing for the
 * console sink. Plain severity calls reach the sink directly, while refused input first passes a
 * mutex-guarded repeat limiter that decides whether the line is written. The shared objects are
 * function-local statics, built on first use, so logging also works during static initialization.
 */
#include "core/Log.h"

#include "core/Exception.h"

#include "platform/engine/host/Console.h"

#include "core/RepeatLimiter.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace OrvModel {

namespace {

ConsoleLogSink& Console() {
  static ConsoleLogSink console;
  return console;
}

std::atomic<ILogSink*>& CurrentSink() {
  static std::atomic<ILogSink*> sink{nullptr};
  return sink;
}

void Write(LogSeverity severity, std::string_view text) { Log::Sink().Write(severity, text); }

// Refusals may be logged from any thread; the limiter's table is the one piece of shared state.
struct BadInputState {
  std::mutex mutex;
  RepeatLimiter limiter{Log::BadInputBurst, Log::BadInputWindowMs};
};

BadInputState& BadInputs() {
  static BadInputState state;
  return state;
}

void WriteLimited(std::string_view source, std::string_view reason, std::string_view line) {
  // A steady clock keeps wall-clock adjustments from stretching or cutting short the limit window.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  RepeatLimiter::Verdict verdict;
  {
    // The lock covers only the check. Writing happens after its release, so a slow sink does not
    // hold up other threads' checks, and a sink that itself calls BadInput does not deadlock.
    BadInputState& state = BadInputs();
    std::lock_guard lock(state.mutex);
    verdict = state.limiter.Check(source, reason, now);
  }
  if (verdict.suppressed > 0) {
    Write(LogSeverity::Error,
          std::string(source) + ": " + std::to_string(verdict.suppressed) + " similar lines suppressed");
  }
  if (verdict.write) Write(LogSeverity::Error, line);
}

}  // namespace

void ConsoleLogSink::Write(LogSeverity severity, std::string_view text) {
  switch (severity) {
    case LogSeverity::Information: Engine::Console::Write(Engine::Severity::Information, text); break;
    case LogSeverity::Warning: Engine::Console::Write(Engine::Severity::Warning, text); break;
    case LogSeverity::Error: Engine::Console::Write(Engine::Severity::Error, text); break;
  }
}

ILogSink& Log::Sink() {
  // Acquire pairs with the release in SetSink: a thread that sees a new pointer also sees the
  // sink's construction.
  ILogSink* sink = CurrentSink().load(std::memory_order_acquire);
  return sink ? *sink : Console();
}

// Returns null if the console was in use, so passing the result back restores either case. Another
// thread may still be writing to the old sink after this returns.
ILogSink* Log::SetSink(ILogSink* sink) { return CurrentSink().exchange(sink, std::memory_order_acq_rel); }

void Log::Trace(std::string_view text) { Write(LogSeverity::Information, text); }
void Log::Debug(std::string_view text) { Write(LogSeverity::Information, text); }
void Log::Info(std::string_view text) { Write(LogSeverity::Information, text); }
void Log::Warning(std::string_view text) { Write(LogSeverity::Warning, text); }
void Log::Error(std::string_view text) { Write(LogSeverity::Error, text); }
void Log::Error(const std::exception& e) { Write(LogSeverity::Error, ExceptionFullText(e)); }
void Log::Error(const std::exception_ptr& e) { Write(LogSeverity::Error, ExceptionFullText(e)); }

void Log::BadInput(std::string_view source, std::string_view reason) {
  std::string line(source);
  line += ": ";
  line += reason;
  WriteLimited(source, reason, line);
}

void Log::BadInputLine(std::string_view source, std::string_view line) { WriteLimited(source, line, line); }

void Log::ResetBadInputLimits() {
  BadInputState& state = BadInputs();
  std::lock_guard lock(state.mutex);
  state.limiter.Clear();
}

}  // namespace OrvModel
