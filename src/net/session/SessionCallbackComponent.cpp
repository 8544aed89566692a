#include "net/session/SessionCallbackComponent.h"

#include "net/session/Session.h"

namespace OrvModel {

void SessionCallbackComponent::Dispose() {
  if (IsDisposed()) return;
  Component::Dispose();
  // A pooled instance must not carry the callbacks into its next use.
  auto callback = std::move(DisposeCallback);
  DisposeCallback = nullptr;
  MessageCallback = nullptr;
  if (callback) callback(GetParent<Session>());
}

}  // namespace OrvModel
