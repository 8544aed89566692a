#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace OrvModel {

// Severity of a line in the engine's console log.
enum class LogSeverity { Information, Warning, Error };

// Where log lines go. The engine layer installs its console log; tests install a capturing sink.
// Write may be called from any thread.
class ILogSink {
 public:
  virtual ~ILogSink() = default;
  virtual void Write(LogSeverity severity, std::string_view text) = 0;
};

// Writes to the engine's console log (information to stdout, warnings and errors to stderr, and
// the log file when one is set), one line each.
class ConsoleLogSink final : public ILogSink {
 public:
  void Write(LogSeverity severity, std::string_view text) override;
};

// The diagnostic log: every call writes its text unchanged (no prefix, time stamp or filtering).
class Log {
 public:
  static void Trace(std::string_view text);
  static void Debug(std::string_view text);
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  // Writes the exception's full text (type, message, stack trace, inner cause) at error severity.
  static void Error(const std::exception& e);
  static void Error(const std::exception_ptr& e);

  // A refusal of input from outside (a packet, a message, a file, a server's reply): writes one
  // error line "SOURCE: REASON" without a stack trace. `source` names the peer or file
  // ("127.0.0.1:5000", "Version.txt"). Repeats are limited per source: at most BadInputBurst
  // lines of one reason per BadInputWindowMs (lines differing only in their numbers are repeats);
  // the next line after the window is preceded by "SOURCE: N similar lines suppressed".
  static void BadInput(std::string_view source, std::string_view reason);
  // The same limit for a line whose text is fixed elsewhere and already names its source: `line`
  // is written unchanged, `source` only keys the limit.
  static void BadInputLine(std::string_view source, std::string_view line);
  // Forgets every repeat counted so far (tests start from a clean state).
  static void ResetBadInputLimits();
  // Lines of one source and reason written per window.
  static constexpr int BadInputBurst = 3;
  static constexpr int64_t BadInputWindowMs = 10'000;

  // Installs a sink (not owned; it must outlive its use) and returns the previous one;
  // nullptr restores the console sink.
  static ILogSink* SetSink(ILogSink* sink);
  // The sink in use.
  static ILogSink& Sink();
};

}  // namespace OrvModel
