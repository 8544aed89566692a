/*
 * Sends each line in turn to the standard streams, a log file and a listener, whichever of them
 * are set. The settings and outputs sit in one shared state behind a single mutex. Write holds it
 * from start to end, so lines from different threads do not mix and a setter takes effect between
 * lines.
 */
#include "platform/engine/host/Console.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace Engine {

namespace {

struct State {
  std::mutex mutex;
  std::ofstream file;
  bool echo = true;
  Console::Listener listener;
};

State& Shared() {
  static State state;
  return state;
}

const char* Tag(Severity severity) {
  switch (severity) {
    case Severity::Information: return "info";
    case Severity::Warning: return "warning";
    case Severity::Error: return "error";
  }
  return "info";
}

}  // namespace

void Console::Write(Severity severity, std::string_view text) {
  auto& state = Shared();
  std::lock_guard lock(state.mutex);
  if (state.echo) {
    std::string line(text);
    line += '\n';
    FILE* out = severity == Severity::Information ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
  }
  if (state.file.is_open()) {
    state.file << '[' << Tag(severity) << "] " << text << '\n';
    state.file.flush();
  }
  // Runs with the mutex still held, so a listener must not call back into Console: the mutex is
  // not recursive.
  if (state.listener) state.listener(severity, text);
}

void Console::SetLogFile(const std::string& path) {
  auto& state = Shared();
  std::lock_guard lock(state.mutex);
  if (state.file.is_open()) state.file.close();
  if (path.empty()) return;
  // Append mode keeps what the file already holds.
  state.file.open(path, std::ios::app);
  if (!state.file) throw std::runtime_error("cannot open the log file " + path);
}

void Console::SetEcho(bool echo) {
  auto& state = Shared();
  std::lock_guard lock(state.mutex);
  state.echo = echo;
}

void Console::SetListener(Listener listener) {
  auto& state = Shared();
  std::lock_guard lock(state.mutex);
  state.listener = std::move(listener);
}

}  // namespace Engine
