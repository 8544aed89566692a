/*
 * Exercises CircularBuffer, a byte queue built from fixed-size chunks, through its span and array
 * calls and through its coroutine calls on a stream. The index, chunk and cache counts are checked
 * along with the bytes, because they show when a chunk is added, kept in place or put aside for
 * reuse. One test compares random traffic with a plain deque. The stream tests use a fake whose
 * tasks are complete on return, so no event loop is needed.
 */
#include "net/transport/CircularBuffer.h"

#include "core/Exception.h"
#include "core/TaskCompletionSource.h"
#include "support/AllocationCounter.h"
#include "support/CapturingLogSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <numeric>
#include <random>
#include <vector>

namespace {

using OrvModel::CircularBuffer;
using OrvModel::Task;
using OrvModel::TaskCompletionSource;
constexpr int Chunk = CircularBuffer::ChunkSize;

// The values wrap from 255 to 0, so long sequences repeat every 256 bytes. Sequence(10, 1) gives 1
// to 10.
std::vector<uint8_t> Sequence(std::size_t count, uint8_t start = 0) {
  std::vector<uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), start);
  return bytes;
}

TEST(CircularBufferTest, ANewBufferHoldsOneEmptyChunk) {
  CircularBuffer buffer;
  EXPECT_EQ(buffer.Length(), 0);
  EXPECT_EQ(buffer.ChunkCount(), 1u);
  EXPECT_EQ(buffer.FirstIndex(), 0);
  EXPECT_EQ(buffer.LastIndex(), 0);
}

TEST(CircularBufferTest, ExactlyOneChunkFillsItAndTheNextByteStartsASecond) {
  CircularBuffer buffer;
  buffer.Write(Sequence(Chunk));
  // Write adds a chunk when a byte needs it, not when the last one fills: LastIndex may therefore
  // equal ChunkSize. ReadFromAsync differs and adds the fresh chunk at once.
  EXPECT_EQ(buffer.ChunkCount(), 1u);
  EXPECT_EQ(buffer.LastIndex(), Chunk);
  EXPECT_EQ(buffer.Length(), Chunk);

  const uint8_t one = 7;
  buffer.Write(std::span<const uint8_t>(&one, 1));
  EXPECT_EQ(buffer.ChunkCount(), 2u);
  EXPECT_EQ(buffer.LastIndex(), 1);
  EXPECT_EQ(buffer.Length(), Chunk + 1);
}

TEST(CircularBufferTest, ChunksReadToTheirEndAreReusedWithoutAllocating) {
  CircularBuffer buffer;
  std::vector<uint8_t> data = Sequence(3 * Chunk);
  std::vector<uint8_t> out(3 * Chunk);
  buffer.Write(data);
  ASSERT_EQ(buffer.ChunkCount(), 3u);
  ASSERT_EQ(buffer.Read(out, 0, 3 * Chunk), 3 * Chunk);
  // Reading through the end of the last full chunk leaves no chunk at all, so Length and the next
  // Write must both cope with an empty chunk list.
  EXPECT_EQ(buffer.ChunkCount(), 0u);
  EXPECT_EQ(buffer.CacheCount(), 3u);
  EXPECT_EQ(buffer.Length(), 0);

  // Counting starts after one full round, so the first allocation of the chunks is left out. The
  // vectors are also sized before this point.
  OrvTest::AllocationCounter counter;
  for (int round = 0; round < 100; ++round) {
    buffer.Write(data);
    ASSERT_EQ(buffer.Read(out, 0, 3 * Chunk), 3 * Chunk);
  }
  EXPECT_EQ(counter.Count(), 0) << "the cached chunks serve every later write";
  EXPECT_EQ(out, data);
}

TEST(CircularBufferTest, AChunkReadOnlyUpToLastIndexStaysInPlace) {
  CircularBuffer buffer;
  buffer.Write(Sequence(100));
  std::vector<uint8_t> out(100);
  ASSERT_EQ(buffer.Read(out, 0, 100), 100);
  EXPECT_EQ(buffer.ChunkCount(), 1u);
  EXPECT_EQ(buffer.CacheCount(), 0u);
  // Both indexes now stand at 100 in the same chunk. It goes to the cache when FirstIndex reaches
  // ChunkSize, not when it merely runs out of data.
  EXPECT_EQ(buffer.FirstIndex(), 100);
  EXPECT_EQ(buffer.Length(), 0);
}

TEST(CircularBufferTest, ReadingMoreThanIsBufferedReturnsTheLength) {
  CircularBuffer buffer;
  buffer.Write(Sequence(10, 1));
  std::vector<uint8_t> out(50, 0);
  EXPECT_EQ(buffer.Read(out, 5, 40), 10);
  // The ten bytes 1 to 10 land at offsets 5 to 14, and offset 15 keeps its initial zero.
  EXPECT_EQ(out[5], 1);
  EXPECT_EQ(out[14], 10);
  EXPECT_EQ(out[15], 0);
  EXPECT_EQ(buffer.Length(), 0);
  EXPECT_EQ(buffer.Read(out, 0, 10), 0);
}

TEST(CircularBufferTest, ReadingIntoATooShortArrayFailsWithItsSizes) {
  CircularBuffer buffer;
  buffer.Write(Sequence(20));
  std::vector<uint8_t> out(10);
  try {
    buffer.Read(out, 4, 8);
    FAIL() << "expected a failure";
  } catch (const OrvModel::Exception& e) {
    // The numbers are array size, offset and count: 4 + 8 = 12 does not fit in 10. The text is
    // compared exactly, spelling included.
    EXPECT_EQ(e.Message(), "bufferList length < coutn, buffer length: 10 4 8");
  }
  EXPECT_EQ(buffer.Length(), 20) << "nothing was taken";
}

TEST(CircularBufferTest, WritingFromOutsideTheSourceFails) {
  CircularBuffer buffer;
  std::vector<uint8_t> source(4);
  // Offset 2 plus count 3 ends at 5, past the 4 bytes of the source.
  EXPECT_THROW(buffer.Write(source, 2, 3), OrvModel::ArgumentException);
  EXPECT_EQ(buffer.Length(), 0);
}

TEST(CircularBufferTest, ANegativeLengthIsLoggedAndReturned) {
  OrvTest::CapturingLogSink log;
  CircularBuffer buffer;
  // Moves the read position past the write position in the single chunk, so the length becomes 0 -
  // 5. The log line carries chunk count, last index and first index.
  buffer.SetFirstIndex(5);
  EXPECT_EQ(buffer.Length(), -5);
  EXPECT_TRUE(log.Contains(OrvModel::LogSeverity::Error, "CircularBuffer count < 0: 1, 0, 5"));
}

TEST(CircularBufferTest, PositioningIsNotSupported) {
  CircularBuffer buffer;
  EXPECT_TRUE(buffer.CanRead());
  EXPECT_TRUE(buffer.CanWrite());
  EXPECT_FALSE(buffer.CanSeek());
  EXPECT_THROW(buffer.Seek(0, 0), OrvModel::NotImplementedException);
  EXPECT_THROW(buffer.Flush(), OrvModel::NotImplementedException);
  EXPECT_THROW(buffer.SetLength(0), OrvModel::NotImplementedException);
}

// Random writes and reads against a plain deque: the bytes come out in order, whatever the
// chunk boundaries, and Peek sees exactly what Read would take.
TEST(CircularBufferTest, RandomWritesAndReadsKeepTheByteOrder) {
  // The fixed seed repeats the same steps on each run, so a failure can be reproduced.
  std::mt19937 random(12345);
  CircularBuffer buffer;
  std::deque<uint8_t> model;
  uint8_t next = 0;
  for (int step = 0; step < 400; ++step) {
    if (random() % 2 == 0) {
      // Sizes run from 0 to 2 * Chunk - 1, so empty writes and writes over chunk boundaries both
      // occur.
      std::vector<uint8_t> bytes(random() % (2 * Chunk));
      for (auto& b : bytes) model.push_back(b = next++);
      buffer.Write(bytes);
    } else {
      const int count = static_cast<int>(random() % (2 * Chunk));
      std::vector<uint8_t> peeked(static_cast<std::size_t>(count));
      const bool enough = buffer.Peek(peeked.data(), count);
      // Peek succeeds when the whole count is buffered, while Read takes whatever is there. After
      // a failed Peek the peeked bytes are not compared. Read follows Peek on the same data, so a
      // Peek that consumed bytes would show up here.
      ASSERT_EQ(enough, static_cast<int64_t>(model.size()) >= count);
      std::vector<uint8_t> out(static_cast<std::size_t>(count));
      const int n = buffer.Read(out, 0, count);
      ASSERT_EQ(n, std::min<int>(count, static_cast<int>(model.size())));
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(out[static_cast<std::size_t>(i)], model.front());
        if (enough) {
          ASSERT_EQ(peeked[static_cast<std::size_t>(i)], model.front());
        }
        model.pop_front();
      }
    }
    ASSERT_EQ(buffer.Length(), static_cast<int64_t>(model.size()));
  }
}

// A stream whose operations complete at once: reads hand out the next bytes of `input` (as many
// as fit, or `limit`), writes append to `output`.
struct FakeStream {
  std::vector<uint8_t> input;
  std::size_t position = 0;
  std::size_t limit = SIZE_MAX;
  std::vector<std::size_t> readSizes;
  std::vector<uint8_t> output;
  std::vector<std::size_t> writeSizes;

  Task<std::size_t> ReadSomeAsync(uint8_t* data, std::size_t size) {
    readSizes.push_back(size);
    // n never exceeds what is left, so position stops at the input's size. From then on n is 0,
    // which the buffer passes on as end of stream.
    const std::size_t n = std::min({size, limit, input.size() - position});
    std::memcpy(data, input.data() + position, n);
    position += n;
    TaskCompletionSource<std::size_t> tcs;
    // The result is set before the task is handed out, so the caller gets a task that is already
    // complete.
    tcs.SetResult(n);
    return tcs.GetTask();
  }
  Task<> WriteAsync(const uint8_t* data, std::size_t size) {
    writeSizes.push_back(size);
    output.insert(output.end(), data, data + size);
    TaskCompletionSource<> tcs;
    tcs.SetResult();
    return tcs.GetTask();
  }
};

// Takes the value out of a task that must already be complete. The helper coroutine writes into a
// local of this function, so it has to finish inside Detach, before the optional is read.
template <class T>
T RunNow(Task<T> task) {
  EXPECT_TRUE(task.IsCompleted());
  std::optional<T> result;
  [](Task<T> t, std::optional<T>& out) -> Task<> { out = co_await t; }(std::move(task), result).Detach();
  return *result;
}

TEST(CircularBufferTest, ReadFromFillsAtMostTheRestOfTheLastChunkAndKeepsRoom) {
  FakeStream stream;
  stream.input = Sequence(Chunk + 300);
  // With this limit the first read stops 100 bytes short of a full chunk, so the second read has
  // just those 100 bytes of room.
  stream.limit = Chunk - 100;
  CircularBuffer buffer;
  EXPECT_EQ(RunNow(buffer.ReadFromAsync(stream)), Chunk - 100);
  EXPECT_EQ(RunNow(buffer.ReadFromAsync(stream)), 100) << "only the rest of the chunk";
  EXPECT_EQ(buffer.ChunkCount(), 2u) << "a full chunk is followed by a fresh one at once";
  EXPECT_EQ(buffer.LastIndex(), 0);
  EXPECT_EQ(RunNow(buffer.ReadFromAsync(stream)), 300);
  EXPECT_EQ(RunNow(buffer.ReadFromAsync(stream)), 0) << "end of stream";
  // These are the sizes offered, not the bytes returned: a whole chunk, the 100 left, a fresh
  // chunk, then the room after 300 bytes.
  EXPECT_EQ(stream.readSizes, (std::vector<std::size_t>{Chunk, 100, Chunk, Chunk - 300}));
  std::vector<uint8_t> out(Chunk + 300);
  ASSERT_EQ(buffer.Read(out, 0, Chunk + 300), Chunk + 300);
  EXPECT_EQ(out, stream.input);
}

TEST(CircularBufferTest, WriteToSendsTheRestOfTheFirstChunkAtATime) {
  FakeStream stream;
  CircularBuffer buffer;
  std::vector<uint8_t> data = Sequence(2 * Chunk + 10);
  buffer.Write(data);
  std::vector<uint8_t> skip(10);
  buffer.Read(skip, 0, 10);
  // Each pass sends from one chunk and consumes what it sent, which is what ends the loop. After
  // the 10 skipped bytes the passes send Chunk - 10, Chunk and 10.
  while (buffer.Length() > 0) {
    auto task = buffer.WriteToAsync(stream);
    ASSERT_TRUE(task.IsCompleted());
  }
  EXPECT_EQ(stream.writeSizes, (std::vector<std::size_t>{Chunk - 10, Chunk, 10}));
  EXPECT_EQ(stream.output, std::vector<uint8_t>(data.begin() + 10, data.end()));
  // Two chunks were read to their end and cached. The third holds 10 bytes and stays in place.
  EXPECT_EQ(buffer.CacheCount(), 2u);
}

}  // namespace
