#include "core/Log.h"

#include "core/Exception.h"

#include "platform/engine/host/Console.h"

#include <atomic>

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

}  // namespace

void ConsoleLogSink::Write(LogSeverity severity, std::string_view text) {
  switch (severity) {
    case LogSeverity::Information: Engine::Console::Write(Engine::Severity::Information, text); break;
    case LogSeverity::Warning: Engine::Console::Write(Engine::Severity::Warning, text); break;
    case LogSeverity::Error: Engine::Console::Write(Engine::Severity::Error, text); break;
  }
}

ILogSink& Log::Sink() {
  ILogSink* sink = CurrentSink().load(std::memory_order_acquire);
  return sink ? *sink : Console();
}

ILogSink* Log::SetSink(ILogSink* sink) { return CurrentSink().exchange(sink, std::memory_order_acq_rel); }

void Log::Trace(std::string_view text) { Write(LogSeverity::Information, text); }
void Log::Debug(std::string_view text) { Write(LogSeverity::Information, text); }
void Log::Info(std::string_view text) { Write(LogSeverity::Information, text); }
void Log::Warning(std::string_view text) { Write(LogSeverity::Warning, text); }
void Log::Error(std::string_view text) { Write(LogSeverity::Error, text); }
void Log::Error(const std::exception& e) { Write(LogSeverity::Error, ExceptionFullText(e)); }
void Log::Error(const std::exception_ptr& e) { Write(LogSeverity::Error, ExceptionFullText(e)); }

}  // namespace OrvModel
