#pragma once

#include "platform/engine/scene/Behaviour.h"
#include "platform/engine/scene/Component.h"

namespace OrvModel {

// The rate-the-game bridge: rateInApp opens the game's store page (StoreAddresses::GamePage) on
// every platform.
class rateController : public Engine::ComponentOf<rateController, Engine::Behaviour> {
 public:
  static constexpr const char* EngineTypeName = "rateController";

  ~rateController() override;
  void Awake() override;

  void rateInApp();

  static rateController* instance;
};

}  // namespace OrvModel
