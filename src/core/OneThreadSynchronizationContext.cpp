#include "core/OneThreadSynchronizationContext.h"

namespace OrvModel {

namespace {

std::atomic<OneThreadSynchronizationContext*>& Installed() {
  static std::atomic<OneThreadSynchronizationContext*> current{nullptr};
  return current;
}

}  // namespace

OneThreadSynchronizationContext::~OneThreadSynchronizationContext() {
  OneThreadSynchronizationContext* self = this;
  Installed().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void OneThreadSynchronizationContext::Post(std::function<void(void*)> callback, void* state) {
  queue.enqueue([callback = std::move(callback), state] { callback(state); });
}

void OneThreadSynchronizationContext::Add(Callback action) { queue.enqueue(std::move(action)); }

void OneThreadSynchronizationContext::Update() {
  Callback action;
  while (queue.try_dequeue(action)) {
    // Moved out before the call, so the slot is free and an exception loses nothing else.
    Callback run = std::move(action);
    run();
  }
}

void OneThreadSynchronizationContext::Install() {
  mainThread_.store(std::this_thread::get_id(), std::memory_order_release);
  Installed().store(this, std::memory_order_release);
}

OneThreadSynchronizationContext* OneThreadSynchronizationContext::Current() {
  return Installed().load(std::memory_order_acquire);
}

}  // namespace OrvModel
