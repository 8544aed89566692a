#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"

namespace OrvModel {

class Session;

// Keeps the one session to the game server that the rest of the client uses.
class SessionComponent : public Component {
 public:
  // The instance awakened last; cleared when any SessionComponent is disposed.
  static SessionComponent* Instance;

  // Sets Instance to this component.
  void Awake();

  // The held session (possibly disposed by a channel error), or null.
  OrvModel::Session* Session() const { return session.get(); }
  // Disposes the held session (also when it is the same one), then holds the new one.
  void SetSession(OrvModel::Session* value);

  // Disposes the held session and clears Instance.
  void Dispose() override;

 private:
  Ref<OrvModel::Session> session;
};

class SessionComponentAwakeSystem : public AwakeSystem<SessionComponent> {
 public:
  void Awake(SessionComponent* self) override { self->Awake(); }
};

}  // namespace OrvModel
