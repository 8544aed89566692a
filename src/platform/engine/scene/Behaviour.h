#pragma once

#include "platform/engine/scene/Component.h"

#include <functional>
#include <map>
#include <string>

namespace Engine {

// A component the application calls at five moments: when it is created (Awake), before its first
// frame (Start), every frame (Update), late in every frame (LateUpdate) and at quit
// (OnApplicationQuit). An exception from one of them is logged at error level; the loop goes on.
// It can also receive messages by method name (native callbacks), on the main thread.
class Behaviour : public Component {
 public:
  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnApplicationQuit() {}

  // A disabled behaviour gets no Start, Update or LateUpdate calls.
  bool enabled = true;

  // Handles messages sent to this behaviour's scene object under that method name.
  void RegisterMessage(std::string method, std::function<void(const std::string& argument)> handler) {
    messages_[std::move(method)] = std::move(handler);
  }
  // Calls the handler of that method; false when there is none.
  bool ReceiveMessage(const std::string& method, const std::string& argument) {
    auto it = messages_.find(method);
    if (it == messages_.end()) return false;
    it->second(argument);
    return true;
  }

 private:
  friend class Application;
  friend class SceneObject;
  bool started_ = false;
  std::map<std::string, std::function<void(const std::string&)>> messages_;
};

}  // namespace Engine
