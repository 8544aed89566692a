/*
 * Forwards gameplay events to one sink that lives in a function-local static, not in the
 * controller. SetSink can therefore run before a controller exists, and a new sink takes effect
 * from the next hook call.
 */
#include "bridges/umengController.h"

#include "bridges/BridgeHelper.h"

namespace OrvModel {

umengController* umengController::instance = nullptr;

namespace {

// Returns a reference so that SetSink can replace the shared pointer itself.
std::shared_ptr<AnalyticsSink>& Sink() {
  static std::shared_ptr<AnalyticsSink> sink = std::make_shared<AnalyticsSink>();
  return sink;
}

}  // namespace

umengController::~umengController() {
  if (instance == this) instance = nullptr;
}

void umengController::Awake() { BridgeHelper::Claim(instance, this); }

void umengController::SetSink(std::shared_ptr<AnalyticsSink> sink) {
  // A null argument becomes a plain AnalyticsSink, so the hooks can dereference the pointer
  // without a check.
  Sink() = sink ? std::move(sink) : std::make_shared<AnalyticsSink>();
}

void umengController::StartLevel(const std::string& level) { Sink()->StartLevel(level); }
void umengController::FailLevel(const std::string& level) { Sink()->FailLevel(level); }
void umengController::FinishLevel(const std::string& level) { Sink()->FinishLevel(level); }
void umengController::UmengEvent(const std::string& key) { Sink()->UmengEvent(key); }
void umengController::ItemEvent(const std::string& key) { Sink()->ItemEvent(key); }
void umengController::AchievementGetNum(int32_t num) { Sink()->AchievementGetNum(num); }
void umengController::Pay(int32_t money, const std::string& itemKey) { Sink()->Pay(money, itemKey); }

}  // namespace OrvModel
