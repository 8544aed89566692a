/*
 * Carries calls out to a handler and messages back to scene objects, through one shared state
 * behind a mutex. CallActivity records a call and runs the handler at once on the caller's thread,
 * while messages wait in a queue until DeliverMessages drains it. The lock covers only access to
 * the state, not the handler or the behaviours, so these may call the bridge again.
 */
#include "platform/engine/host/NativeBridge.h"

#include "platform/engine/scene/Behaviour.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/scene/SceneObject.h"

namespace Engine {

namespace {

struct Message {
  std::string object;
  std::string method;
  std::string argument;
};

struct State {
  std::mutex mutex;
  std::vector<NativeBridge::Call> calls;
  NativeBridge::Handler handler;
  std::vector<Message> messages;
};

State& Shared() {
  static State state;
  return state;
}

}  // namespace

void NativeBridge::CallActivity(std::string method, std::vector<std::string> arguments) {
  Call call{std::move(method), std::move(arguments)};
  Handler handler;
  {
    auto& state = Shared();
    std::lock_guard lock(state.mutex);
    state.calls.push_back(call);
    // Copied so that the handler can run after the lock is released, even if SetHandler replaces
    // the stored one meanwhile.
    handler = state.handler;
  }
  if (handler) handler(call);
}

void NativeBridge::SetHandler(Handler handler) {
  auto& state = Shared();
  std::lock_guard lock(state.mutex);
  state.handler = std::move(handler);
}

std::vector<NativeBridge::Call> NativeBridge::Calls() {
  auto& state = Shared();
  std::lock_guard lock(state.mutex);
  return state.calls;
}

void NativeBridge::ClearCalls() {
  auto& state = Shared();
  std::lock_guard lock(state.mutex);
  state.calls.clear();
}

void NativeBridge::SendMessage(std::string objectName, std::string method, std::string argument) {
  auto& state = Shared();
  std::lock_guard lock(state.mutex);
  state.messages.push_back({std::move(objectName), std::move(method), std::move(argument)});
}

void NativeBridge::DeliverMessages() {
  std::vector<Message> messages;
  {
    auto& state = Shared();
    std::lock_guard lock(state.mutex);
    // Takes the whole queue at once. A message sent during delivery lands in the emptied queue and
    // waits for the next call, so behaviours that answer each other cannot keep this loop running.
    messages.swap(state.messages);
  }
  for (const auto& message : messages) {
    SceneObject* target = SceneObject::Find(message.object);
    bool handled = false;
    if (target != nullptr) {
      for (const auto& component : target->Components()) {
        auto* behaviour = dynamic_cast<Behaviour*>(component.get());
        if (behaviour == nullptr) continue;
        try {
          // ReceiveMessage stands left of the || so that it runs for every behaviour, even after
          // an earlier one has handled the message.
          handled = behaviour->ReceiveMessage(message.method, message.argument) || handled;
        } catch (const std::exception& e) {
          // A receiver that throws still counts as one, so the error is not followed by a "no
          // receiver" warning, and the remaining behaviours get their turn.
          handled = true;
          Console::Write(Severity::Error, "message " + message.method + " to " + message.object + " failed: " + e.what());
        }
      }
    }
    if (!handled) {
      Console::Write(Severity::Warning, "message " + message.method + " to " + message.object + " has no receiver");
    }
  }
}

}  // namespace Engine
