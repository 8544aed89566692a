#pragma once

#include "bridges/AnalyticsSink.h"
#include "platform/engine/scene/Behaviour.h"
#include "platform/engine/scene/Component.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OrvModel {

// The analytics bridge: seven hooks the gameplay module calls, each forwarded to the installed
// AnalyticsSink (which does nothing unless the game installs one). Main thread only.
class umengController : public Engine::ComponentOf<umengController, Engine::Behaviour> {
 public:
  static constexpr const char* EngineTypeName = "umengController";

  ~umengController() override;
  void Awake() override;

  void StartLevel(const std::string& level);
  void FailLevel(const std::string& level);
  void FinishLevel(const std::string& level);
  void UmengEvent(const std::string& key);
  void ItemEvent(const std::string& key);
  void AchievementGetNum(int32_t num);
  void Pay(int32_t money, const std::string& itemKey);

  // Installs the sink the hooks forward to (null: the do-nothing sink), for every controller.
  static void SetSink(std::shared_ptr<AnalyticsSink> sink);

  static umengController* instance;
  bool isDebug = false;  // kept for gameplay code; nothing reads it
};

}  // namespace OrvModel
