#pragma once

#include "platform/engine/scene/Behaviour.h"
#include "platform/engine/scene/Component.h"

namespace OrvModel {

// The quit bridge: reqExit asks the engine to quit; noInternet does nothing.
class exitController : public Engine::ComponentOf<exitController, Engine::Behaviour> {
 public:
  static constexpr const char* EngineTypeName = "exitController";

  ~exitController() override;
  void Awake() override;

  void reqExit();
  void noInternet() {}

  static exitController* instance;
};

}  // namespace OrvModel
