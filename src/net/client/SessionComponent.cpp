#include "net/client/SessionComponent.h"

#include "net/session/Session.h"

namespace OrvModel {

SessionComponent* SessionComponent::Instance = nullptr;

void SessionComponent::Awake() { Instance = this; }

void SessionComponent::SetSession(OrvModel::Session* value) {
  Ref<OrvModel::Session> next(value);  // keeps `value` alive when it is the held session
  if (session) {
    Ref<OrvModel::Session> old = std::move(session);
    old->Dispose();
  }
  session = std::move(next);
}

void SessionComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  if (session) {
    Ref<OrvModel::Session> old = std::move(session);
    old->Dispose();
  }
  Instance = nullptr;
}

}  // namespace OrvModel
