/*
 * Holds what transports share: error subscriptions, the send limit and removal from the service. A
 * transport asks SendWouldOverflow before queuing; an overflow goes to the subscribers through
 * OnError, and they usually dispose the channel.
 */
#include "net/transport/AChannel.h"

#include "core/Log.h"
#include "core/OneThreadSynchronizationContext.h"
#include "net/transport/AService.h"
#include "net/transport/SocketError.h"

#include <algorithm>
#include <string>

namespace OrvModel {

AChannel::AChannel(AService* owner, OrvModel::ChannelType type) : service(owner), channelType_(type) {
  if (owner != nullptr) SendBufferLimit = owner->SendBufferLimit;
}

bool AChannel::SendWouldOverflow(int64_t queued, int64_t adding) {
  // Once over the limit, later packets are refused without another log line or report, even if the
  // queue has shrunk.
  if (sendOverflowed_) return true;
  // Reaching the limit exactly is allowed: with the default 16777216 and 16777000 queued, 216 more
  // bytes pass and 217 do not.
  if (queued + adding <= SendBufferLimit) return false;
  sendOverflowed_ = true;
  Log::BadInput(RemoteAddress().ToString(), "send buffer full: " + std::to_string(queued) +
                                                " bytes unsent, limit " + std::to_string(SendBufferLimit) +
                                                " (the peer does not read); closing the channel");
  auto* context = OneThreadSynchronizationContext::Current();
  if (context == nullptr) {
    OnError(SocketError::NoBufferSpace);
    return true;
  }
  // Held weakly, since the channel may be gone before the context is drained.
  context->Add([weak = WeakRef<AChannel>(this)] {
    if (AChannel* channel = weak.get()) channel->OnError(SocketError::NoBufferSpace);
  });
  return true;
}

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
  // Comes first, so that a service disposing the channel from Remove finds it already disposed.
  ComponentWithId::Dispose();
  if (service != nullptr) service->Remove(id);
}

}  // namespace OrvModel
