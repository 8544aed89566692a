#include "net/session/SessionCallbackComponent.h"

#include "net/session/Session.h"

namespace OrvModel {

void SessionCallbackComponent::Dispose() {
  if (IsDisposed()) return;
  // The callback may open a new session: this instance stays out of the pool until it returns.
  Ref<SessionCallbackComponent> keep(this);
  Component::Dispose();
  // A pooled instance must not carry the callbacks into its next use.
  auto callback = std::move(DisposeCallback);
  DisposeCallback = nullptr;
  MessageCallback = nullptr;
  if (callback) callback(GetParent<Session>());
}

}  // namespace OrvModel
