#pragma once

#include "core/Task.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace OrvModel {

// A first-in first-out byte queue made of 8192-byte chunks: the send and receive buffers of the
// transports. Chunks that have been read to their end go to a cache and are reused before any
// new one is allocated, so a steady stream allocates nothing. Reads and writes work like those of
// a byte stream; seeking, flushing and truncating are not supported. Main thread.
class CircularBuffer {
 public:
  // Size of every chunk.
  static constexpr int ChunkSize = 8192;

  // One empty chunk, both indexes 0.
  CircularBuffer();
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  // Number of buffered bytes. A negative result (indexes set inconsistently) is logged at error
  // level and returned as it is.
  int64_t Length() const;
  // The first chunk (one is added when there is none).
  uint8_t* First();
  // The last chunk (one is added when there is none).
  uint8_t* Last();
  // Read position inside the first chunk.
  int FirstIndex() const { return firstIndex_; }
  void SetFirstIndex(int index) { firstIndex_ = index; }
  // Write position inside the last chunk; ChunkSize when the last chunk is full.
  int LastIndex() const { return lastIndex_; }
  void SetLastIndex(int index) { lastIndex_ = index; }
  // Number of chunks holding data, and of spare chunks.
  std::size_t ChunkCount() const { return bufferQueue.size(); }
  std::size_t CacheCount() const { return bufferCache.size(); }

  // Appends a chunk (from the cache when it has one) and makes it the last. The caller resets
  // LastIndex.
  void AddLast();
  // Moves the first chunk to the cache. The caller resets FirstIndex.
  void RemoveFirst();

  // Appends `count` bytes of `bytes` from `offset`; nothing when count is 0 or less. Fails with
  // ArgumentException when the range is outside `bytes`.
  void Write(std::span<const uint8_t> bytes, int offset, int count);
  void Write(std::span<const uint8_t> bytes) { Write(bytes, 0, static_cast<int>(bytes.size())); }
  // Takes up to `count` bytes into `bytes` from `offset`; returns how many (at most Length).
  // Fails when `bytes` is shorter than offset + count.
  int Read(std::span<uint8_t> bytes, int offset, int count);
  // Copies the first `count` bytes without taking them; false (nothing copied) when fewer are
  // buffered.
  bool Peek(uint8_t* bytes, int count) const;

  // One read from `stream` into the free part of the last chunk; yields the number of bytes read
  // (0: end of stream). A full chunk is followed by a fresh one at once, so a read always has
  // room. `stream.ReadSomeAsync(data, size)` yields the bytes read.
  template <class Stream>
  Task<int> ReadFromAsync(Stream& stream);
  // One write to `stream` of the rest of the first chunk (at most Length bytes), which is then
  // taken from the buffer. `stream.WriteAsync(data, size)` writes them all.
  template <class Stream>
  Task<> WriteToAsync(Stream& stream);

  // A byte stream that can be read and written but not positioned.
  bool CanRead() const { return true; }
  bool CanWrite() const { return true; }
  bool CanSeek() const { return false; }
  // Not supported: each fails with NotImplementedException.
  int64_t Seek(int64_t offset, int origin);
  void Flush();
  void SetLength(int64_t value);

 private:
  using Chunk = std::unique_ptr<uint8_t[]>;

  // A ring of chunks: first-in first-out without the per-block allocations of std::deque, so a
  // buffer cycling through its cache never touches the heap. Grows, never shrinks.
  class ChunkQueue {
   public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Chunk& front() { return slots_[head_]; }
    const Chunk& front() const { return slots_[head_]; }
    Chunk& back() { return slots_[(head_ + count_ - 1) % slots_.size()]; }
    const Chunk& at(std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
    void push_back(Chunk chunk);
    Chunk pop_front();

   private:
    std::vector<Chunk> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
  };

  ChunkQueue bufferQueue;
  ChunkQueue bufferCache;
  int firstIndex_ = 0;
  int lastIndex_ = 0;
  uint8_t* lastBuffer = nullptr;
};

template <class Stream>
Task<int> CircularBuffer::ReadFromAsync(Stream& stream) {
  uint8_t* last = Last();
  const int index = lastIndex_;
  const int n = static_cast<int>(co_await stream.ReadSomeAsync(last + index, static_cast<std::size_t>(ChunkSize - index)));
  if (n > 0) {
    lastIndex_ += n;
    if (lastIndex_ == ChunkSize) {
      AddLast();
      lastIndex_ = 0;
    }
  }
  co_return n;
}

template <class Stream>
Task<> CircularBuffer::WriteToAsync(Stream& stream) {
  const int64_t available = Length();
  const int size = static_cast<int>(available < ChunkSize - firstIndex_ ? available : ChunkSize - firstIndex_);
  if (size <= 0) co_return;
  co_await stream.WriteAsync(First() + firstIndex_, static_cast<std::size_t>(size));
  firstIndex_ += size;
  if (firstIndex_ == ChunkSize) {
    firstIndex_ = 0;
    RemoveFirst();
  }
}

}  // namespace OrvModel
