#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace OrvModel {

// The main-thread context: a lock-free multi-producer queue of callbacks that any thread may post
// to and that the main thread drains once per frame, first thing in the frame. Once installed,
// every awaited operation that completes on another thread resumes its awaiter through it.
// One first-in first-out order for all threads: a callback posted after another (in
// happens-before order, whichever threads post them) runs after it.
class OneThreadSynchronizationContext {
 public:
  using Callback = std::function<void()>;

  OneThreadSynchronizationContext();
  OneThreadSynchronizationContext(const OneThreadSynchronizationContext&) = delete;
  OneThreadSynchronizationContext& operator=(const OneThreadSynchronizationContext&) = delete;
  // Uninstalls itself if installed; callbacks still queued are dropped.
  ~OneThreadSynchronizationContext();

  // From any thread: queues a call of callback(state). Never runs it inside Post.
  void Post(std::function<void(void*)> callback, void* state);
  // From any thread: queues the action itself.
  void Add(Callback action);
  // Main thread: runs queued callbacks, oldest first, until the queue is empty; callbacks posted
  // meanwhile run in the same call. An exception from a callback leaves at once, the rest stay
  // queued for the next drain.
  void Update();

  // Makes this the process's main-thread context, with the calling thread as the main thread.
  void Install();
  // The installed context, or null.
  static OneThreadSynchronizationContext* Current();
  // Whether the calling thread is the one that installed this context.
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_.load(std::memory_order_acquire); }

 private:
  // The queue is our own, because the general-purpose lock-free queues keep a sub-queue per
  // producer and so lose the order between threads. It is a list of blocks of slots: a post
  // claims the next position with one atomic increment and fills its slot; the main thread
  // alone reads the slots in position order and frees each block it has passed.
  static constexpr uint64_t Lap = 256;  // slots per block
  // One cache line each: posts of different threads fill neighbouring slots.
  struct alignas(64) Slot {
    std::atomic<bool> written{false};
    Callback action;
  };
  struct Block {
    uint64_t index = 0;                  // positions index * Lap to index * Lap + Lap - 1
    Block* previous = nullptr;           // read only by posts whose own slot keeps it alive
    std::atomic<Block*> next{nullptr};
    Slot slots[Lap];
  };
  // The block of block number `index`, linked by the post that claimed its first slot.
  Block* BlockFor(uint64_t index);
  // Takes the oldest callback; false when nothing is queued.
  bool TryTake(Callback& action);

  // Producers: the next position to claim; the newest linked block and its number.
  alignas(64) std::atomic<uint64_t> tailIndex_{0};
  alignas(64) std::atomic<uint64_t> lastBlockIndex_{0};
  std::atomic<Block*> lastBlock_;
  // Main thread: the next position to read, and the block it falls in (or the block before it,
  // while the next one is not linked yet).
  alignas(64) uint64_t headIndex_ = 0;
  Block* headBlock_;
  std::atomic<std::thread::id> mainThread_{};
};

}  // namespace OrvModel
