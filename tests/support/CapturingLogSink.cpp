/*
 * Collects log lines in memory so that tests can check them. Constructing the sink installs it and
 * keeps the one it replaced, which the destructor puts back, so nested sinks must end in reverse
 * order. Writes and reads share one mutex, and the readers return copies that stay valid after
 * later writes.
 */
#include "support/CapturingLogSink.h"

namespace OrvTest {

CapturingLogSink::CapturingLogSink() : previous_(OrvModel::Log::SetSink(this)) {
  // Each capture starts with no repeats counted, so lines limited in an earlier test still show.
  OrvModel::Log::ResetBadInputLimits();
}

CapturingLogSink::~CapturingLogSink() { OrvModel::Log::SetSink(previous_); }

void CapturingLogSink::Write(OrvModel::LogSeverity severity, std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({severity, std::string(text)});
}

std::vector<CapturingLogSink::Line> CapturingLogSink::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> CapturingLogSink::Texts(OrvModel::LogSeverity severity) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const auto& line : lines_) {
    if (line.severity == severity) texts.push_back(line.text);
  }
  return texts;
}

bool CapturingLogSink::Contains(OrvModel::LogSeverity severity, const std::string& fragment) const {
  // Takes no lock here, because Texts locks the mutex itself and locking it twice on one thread
  // would deadlock.
  for (const auto& text : Texts(severity)) {
    if (text.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void CapturingLogSink::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace OrvTest
