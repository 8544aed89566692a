#include "core/OneThreadSynchronizationContext.h"

#include <memory>

namespace OrvModel {

namespace {

std::atomic<OneThreadSynchronizationContext*>& Installed() {
  static std::atomic<OneThreadSynchronizationContext*> current{nullptr};
  return current;
}

}  // namespace

OneThreadSynchronizationContext::OneThreadSynchronizationContext()
    : lastBlock_(new Block()), headBlock_(lastBlock_.load()) {}

OneThreadSynchronizationContext::~OneThreadSynchronizationContext() {
  OneThreadSynchronizationContext* self = this;
  Installed().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  // Dropped one at a time: a dropped callback's destructor may still post.
  Callback dropped;
  while (TryTake(dropped)) dropped = nullptr;
  delete headBlock_;
}

void OneThreadSynchronizationContext::Post(std::function<void(void*)> callback, void* state) {
  Add([callback = std::move(callback), state] { callback(state); });
}

OneThreadSynchronizationContext::Block* OneThreadSynchronizationContext::BlockFor(uint64_t index) {
  // Every block from `index` on is alive: the main thread cannot pass the slot this post holds.
  while (lastBlockIndex_.load(std::memory_order_acquire) < index) std::this_thread::yield();
  Block* block = lastBlock_.load(std::memory_order_acquire);
  while (block->index > index) block = block->previous;
  return block;
}

void OneThreadSynchronizationContext::Add(Callback action) {
  // A block is made before the claim, so that a post never holds a position it cannot fill.
  thread_local std::unique_ptr<Block> spare;
  if (!spare) spare = std::make_unique<Block>();
  const uint64_t position = tailIndex_.fetch_add(1, std::memory_order_acq_rel);
  const uint64_t index = position / Lap;
  Block* block;
  if (position % Lap == 0 && index != 0) {
    // This post opens block `index`: link it after the previous one, which stays alive until
    // the main thread has seen the link.
    Block* previous = BlockFor(index - 1);
    block = spare.release();
    block->index = index;
    block->previous = previous;
    lastBlock_.store(block, std::memory_order_release);
    lastBlockIndex_.store(index, std::memory_order_release);
    previous->next.store(block, std::memory_order_release);
  } else {
    block = BlockFor(index);
  }
  Slot& slot = block->slots[position % Lap];
  slot.action = std::move(action);
  slot.written.store(true, std::memory_order_release);
}

bool OneThreadSynchronizationContext::TryTake(Callback& action) {
  // The producers' counter is read only when the next slot is not filled yet, so that a busy
  // drain does not pull it away from the posting threads.
  const uint64_t offset = headIndex_ % Lap;
  if (offset == 0 && headIndex_ != 0 && headBlock_->index != headIndex_ / Lap) {
    // The first slot of the next block: once it is claimed, wait for its link, then free the
    // block just read.
    Block* next = headBlock_->next.load(std::memory_order_acquire);
    if (next == nullptr && tailIndex_.load(std::memory_order_acquire) == headIndex_) return false;
    while (next == nullptr) {
      std::this_thread::yield();
      next = headBlock_->next.load(std::memory_order_acquire);
    }
    delete headBlock_;
    headBlock_ = next;
  }
  Slot& slot = headBlock_->slots[offset];
  if (!slot.written.load(std::memory_order_acquire)) {
    if (tailIndex_.load(std::memory_order_acquire) == headIndex_) return false;
    // The position is claimed; its post is a few instructions from filling it, and the posts
    // after it must wait for it to keep the order.
    while (!slot.written.load(std::memory_order_acquire)) std::this_thread::yield();
  }
  action = std::move(slot.action);
  ++headIndex_;
  return true;
}

void OneThreadSynchronizationContext::Update() {
  Callback action;
  while (TryTake(action)) {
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
