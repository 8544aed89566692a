#pragma once

#include "platform/engine/scene/Behaviour.h"
#include "platform/engine/scene/Component.h"

namespace OrvModel {

// The more-games bridge: opens the maker's developer page or one related game's page in the store
// of the running phone (Android or iPhone addresses of StoreAddresses); does nothing elsewhere.
class moregameController : public Engine::ComponentOf<moregameController, Engine::Behaviour> {
 public:
  static constexpr const char* EngineTypeName = "moregameController";

  ~moregameController() override;
  void Awake() override;

  void moregameInApp();
  void moreDmm1();

  static moregameController* instance;
};

}  // namespace OrvModel
