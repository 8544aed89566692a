#include "net/transport/AChannel.h"

#include "net/transport/AService.h"

#include <algorithm>

namespace OrvModel {

int AChannel::AddErrorCallback(ErrorCallbackType callback) {
  errorCallback.emplace_back(++nextHandle_, std::move(callback));
  return nextHandle_;
}

void AChannel::RemoveErrorCallback(int handle) {
  std::erase_if(errorCallback, [handle](const auto& entry) { return entry.first == handle; });
}

void AChannel::OnError(int32_t error) {
  if (IsDisposed()) return;
  // A callback usually disposes the channel (through its session): walk a snapshot.
  auto callbacks = errorCallback;
  for (auto& [handle, callback] : callbacks) callback(this, error);
}

void AChannel::Dispose() {
  if (IsDisposed()) return;
  int64_t id = Id;
  Ref<AChannel> keep(this);
  ComponentWithId::Dispose();
  if (service != nullptr) service->Remove(id);
}

}  // namespace OrvModel
