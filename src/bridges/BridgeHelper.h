#pragma once

#include "platform/engine/scene/SceneObject.h"

#include <string>

namespace OrvModel {

// What every bridge object shares: the call into the phone's native code and the rule that keeps
// one live object per bridge type.
class BridgeHelper {
 public:
  // Calls a method of the current Android activity with no arguments; does nothing on other
  // platforms.
  static void CallNative(const std::string& method);

  // The single-instance rule, run when a bridge wakes: the first object becomes `instance` and
  // survives scene changes; a later one destroys its own scene object (and with it the bridge:
  // the caller must touch nothing afterwards). Returns whether `self` is the instance.
  template <class T>
  static bool Claim(T*& instance, T* self) {
    Engine::SceneObject* object = self->sceneObject();
    if (instance != nullptr && instance != self) {
      if (object != nullptr) Engine::SceneObject::Destroy(object);
      return false;
    }
    instance = self;
    if (object != nullptr && object->Parent() == nullptr) object->DontDestroyOnLoad();
    return true;
  }
};

}  // namespace OrvModel
