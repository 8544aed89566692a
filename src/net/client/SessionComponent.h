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
  // Disposes the held session (also when it is the same one), then holds the new one. A held
  // session that was disposed meanwhile is no longer disposed again: it is told apart by its
  // instance id, not by its address, so a replacement is never taken for it.
  void SetSession(OrvModel::Session* value);

  // Disposes the held session and clears Instance.
  void Dispose() override;

 private:
  void DisposeHeld();

  Ref<OrvModel::Session> session;
  // The instance id the held session had when it was set.
  int64_t sessionInstanceId_ = 0;
};

class SessionComponentAwakeSystem : public AwakeSystem<SessionComponent> {
 public:
  void Awake(SessionComponent* self) override { self->Awake(); }
};

}  // namespace OrvModel
