#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace Engine {

// Severity of a console line.
enum class Severity { Information, Warning, Error };

// The engine's console log: information to stdout, warnings and errors to stderr, every line also
// to an optional file. A listener (tests, tools) may watch every line. Thread-safe.
class Console {
 public:
  // Writes one line.
  static void Write(Severity severity, std::string_view text);
  // Also appends every line to this file (empty path: no file). Fails with std::runtime_error
  // when the file cannot be opened.
  static void SetLogFile(const std::string& path);
  // Whether lines also go to stdout/stderr (on by default).
  static void SetEcho(bool echo);
  // Receives every line after it was written; an empty function removes the listener.
  using Listener = std::function<void(Severity, std::string_view)>;
  static void SetListener(Listener listener);
};

}  // namespace Engine
