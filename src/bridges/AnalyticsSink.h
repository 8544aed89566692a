#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace OrvModel {

// Where umengController forwards the game's analytics hooks. The default sink does nothing; a
// game that reports to an analytics service installs its own (umengController::SetSink).
class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;
  virtual void StartLevel(const std::string&) {}
  virtual void FailLevel(const std::string&) {}
  virtual void FinishLevel(const std::string&) {}
  virtual void UmengEvent(const std::string&) {}
  virtual void ItemEvent(const std::string&) {}
  virtual void AchievementGetNum(int32_t) {}
  virtual void Pay(int32_t, const std::string&) {}
};

}  // namespace OrvModel
