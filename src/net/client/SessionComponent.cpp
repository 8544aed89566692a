/*
 * Holds the client's current session and disposes it when it is replaced or the component goes
 * away. The pointer is paired with an instance id, and both change together.
 */
#include "net/client/SessionComponent.h"

#include "net/session/Session.h"

#include <utility>

namespace OrvModel {

SessionComponent* SessionComponent::Instance = nullptr;

void SessionComponent::Awake() { Instance = this; }

void SessionComponent::DisposeHeld() {
  Ref<OrvModel::Session> old = std::move(session);
  const int64_t heldId = std::exchange(sessionInstanceId_, 0);
  if (old && old->InstanceId() == heldId) old->Dispose();
}

void SessionComponent::SetSession(OrvModel::Session* value) {
  Ref<OrvModel::Session> next(value);  // keeps `value` alive when it is the held session
  const int64_t nextId = value != nullptr ? value->InstanceId() : 0;
  DisposeHeld();
  session = std::move(next);
  // Passing the held session again disposes it above, so 0 is stored as its id.
  sessionInstanceId_ = session && !session->IsDisposed() ? nextId : 0;
}

void SessionComponent::Dispose() {
  if (IsDisposed()) return;
  // Keeps this object alive until the last line, whatever the base Dispose lets go of.
  Ref<SessionComponent> keep(this);
  Component::Dispose();
  DisposeHeld();
  Instance = nullptr;
}

}  // namespace OrvModel
