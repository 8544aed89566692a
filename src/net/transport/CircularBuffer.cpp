/*
 * Queues bytes in fixed-size chunks, first in, first out. Write fills the last chunk up to
 * lastIndex_ and appends another when it is full; Read advances firstIndex_ in the front chunk and
 * retires it once used up. Retired chunks wait in bufferCache, where AddLast looks before it
 * allocates. Both lists are ChunkQueue rings, so chunks change place by moving pointers, not
 * bytes.
 */
#include "net/transport/CircularBuffer.h"

#include "core/Exception.h"
#include "core/Log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace OrvModel {

void CircularBuffer::ChunkQueue::push_back(Chunk chunk) {
  if (count_ == slots_.size()) {
    // Growing from 4 to 8 slots also straightens the ring: with head_ at 3, old slots 3, 0, 1, 2
    // become 0, 1, 2, 3, hence head_ restarts at 0.
    std::vector<Chunk> grown(slots_.empty() ? 4 : slots_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_ = std::move(grown);
    head_ = 0;
  }
  slots_[(head_ + count_) % slots_.size()] = std::move(chunk);
  ++count_;
}

// The queue must not be empty: nothing here checks, and without slots the modulo would divide by
// zero.
CircularBuffer::Chunk CircularBuffer::ChunkQueue::pop_front() {
  Chunk chunk = std::move(slots_[head_]);
  head_ = (head_ + 1) % slots_.size();
  --count_;
  return chunk;
}

CircularBuffer::CircularBuffer() { AddLast(); }

// With three chunks, lastIndex_ 10 and firstIndex_ 4, the result is two full chunks plus 6 bytes.
int64_t CircularBuffer::Length() const {
  if (bufferQueue.empty()) return 0;
  const int64_t length =
      static_cast<int64_t>(bufferQueue.size() - 1) * ChunkSize + lastIndex_ - firstIndex_;
  if (length < 0) {
    Log::Error("CircularBuffer count < 0: " + std::to_string(bufferQueue.size()) + ", " + std::to_string(lastIndex_) +
               ", " + std::to_string(firstIndex_));
  }
  return length;
}

uint8_t* CircularBuffer::First() {
  if (bufferQueue.empty()) AddLast();
  return bufferQueue.front().get();
}

uint8_t* CircularBuffer::Last() {
  if (bufferQueue.empty()) AddLast();
  return lastBuffer;
}

void CircularBuffer::AddLast() {
  // A recycled chunk still holds its old bytes; only the two indexes say which bytes count.
  Chunk chunk = bufferCache.empty() ? Chunk(new uint8_t[ChunkSize]) : bufferCache.pop_front();
  lastBuffer = chunk.get();
  bufferQueue.push_back(std::move(chunk));
}

void CircularBuffer::RemoveFirst() {
  if (bufferQueue.empty()) return;
  bufferCache.push_back(bufferQueue.pop_front());
  // The chunk now belongs to the cache, so lastBuffer must not go on pointing to it.
  if (bufferQueue.empty()) lastBuffer = nullptr;
}

void CircularBuffer::Write(std::span<const uint8_t> bytes, int offset, int count) {
  if (count <= 0) return;
  if (offset < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > bytes.size()) {
    throw ArgumentException("CircularBuffer.Write outside the source, source length: " + std::to_string(bytes.size()) +
                            " " + std::to_string(offset) + " " + std::to_string(count));
  }
  const uint8_t* source = bytes.data() + offset;
  while (count > 0) {
    // A full chunk gets its successor only when more bytes arrive. The queue is empty here after
    // Read has used up a full last chunk.
    if (bufferQueue.empty() || lastIndex_ == ChunkSize) {
      AddLast();
      lastIndex_ = 0;
    }
    const int free = ChunkSize - lastIndex_;
    // When count equals free, the code below runs instead: it fills the chunk, leaves lastIndex_
    // at ChunkSize and ends the loop with count 0.
    if (count < free) {
      std::memcpy(lastBuffer + lastIndex_, source, static_cast<std::size_t>(count));
      lastIndex_ += count;
      return;
    }
    std::memcpy(lastBuffer + lastIndex_, source, static_cast<std::size_t>(free));
    source += free;
    count -= free;
    lastIndex_ = ChunkSize;
  }
}

int CircularBuffer::Read(std::span<uint8_t> bytes, int offset, int count) {
  if (offset < 0 || count < 0 ||
      bytes.size() < static_cast<std::size_t>(offset) + static_cast<std::size_t>(count)) {
    throw Exception("bufferList length < coutn, buffer length: " + std::to_string(bytes.size()) + " " +
                    std::to_string(offset) + " " + std::to_string(count));
  }
  const int64_t length = Length();
  // Asking for more than is stored is no error: the read is cut short, and the return value tells
  // how much was copied.
  if (count > length) count = static_cast<int>(std::max<int64_t>(length, 0));
  uint8_t* destination = bytes.data() + offset;
  int remaining = count;
  while (remaining > 0) {
    const int left = ChunkSize - firstIndex_;
    // Reading exactly to the end of the chunk takes the path below, which retires it and restarts
    // firstIndex_ at 0 for the next one.
    if (remaining < left) {
      std::memcpy(destination, bufferQueue.front().get() + firstIndex_, static_cast<std::size_t>(remaining));
      firstIndex_ += remaining;
      break;
    }
    std::memcpy(destination, bufferQueue.front().get() + firstIndex_, static_cast<std::size_t>(left));
    destination += left;
    remaining -= left;
    firstIndex_ = 0;
    RemoveFirst();
  }
  return count;
}

bool CircularBuffer::Peek(uint8_t* bytes, int count) const {
  if (count <= 0) return true;
  // All or nothing: with too few bytes stored, nothing is copied. On success the indexes stay put,
  // so a later Read returns the same bytes.
  if (Length() < count) return false;
  int index = firstIndex_;
  std::size_t chunk = 0;
  while (count > 0) {
    const int take = std::min(count, ChunkSize - index);
    std::memcpy(bytes, bufferQueue.at(chunk).get() + index, static_cast<std::size_t>(take));
    bytes += take;
    count -= take;
    // Only the front chunk is entered at firstIndex_; the following ones are read from their
    // beginning.
    index = 0;
    ++chunk;
  }
  return true;
}

int64_t CircularBuffer::Seek(int64_t, int) { throw NotImplementedException(); }
void CircularBuffer::Flush() { throw NotImplementedException(); }
void CircularBuffer::SetLength(int64_t) { throw NotImplementedException(); }

}  // namespace OrvModel
