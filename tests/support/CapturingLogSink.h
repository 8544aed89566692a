#pragma once

#include "core/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace OrvTest {

// Records every log line while installed (RAII); restores the previous sink when destroyed.
// Installing it also forgets the repeats Log::BadInput has counted.
class CapturingLogSink final : public OrvModel::ILogSink {
 public:
  struct Line {
    OrvModel::LogSeverity severity;
    std::string text;
  };

  CapturingLogSink();
  ~CapturingLogSink() override;

  void Write(OrvModel::LogSeverity severity, std::string_view text) override;

  // A copy of the lines written so far.
  std::vector<Line> Lines() const;
  // The texts written at one severity.
  std::vector<std::string> Texts(OrvModel::LogSeverity severity) const;
  // Whether some line of that severity contains the fragment.
  bool Contains(OrvModel::LogSeverity severity, const std::string& fragment) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  OrvModel::ILogSink* previous_;
};

}  // namespace OrvTest
