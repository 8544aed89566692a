#pragma once

#include "platform/engine/scene/Behaviour.h"
#include "platform/engine/scene/Component.h"

namespace OrvModel {

// The login bridge: reqLogin and the native callback "callback_loginSucc" do nothing in the runtime;
// they are the hooks a game's account service would use.
class loginController : public Engine::ComponentOf<loginController, Engine::Behaviour> {
 public:
  static constexpr const char* EngineTypeName = "loginController";

  ~loginController() override;
  void Awake() override;

  void reqLogin() {}
  void callback_loginSucc() {}

  static loginController* instance;
};

}  // namespace OrvModel
