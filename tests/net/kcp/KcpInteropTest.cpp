// Our engine against kcp-go's (an independent implementation of the protocol), over real UDP on
// 127.0.0.1, with datagrams dropped on our side in both directions.

#include "net/kcp/KcpEngine.h"

#include <boost/asio.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the peer
// inherits the environment.
extern char** environ;

namespace {

using OrvModel::KcpEngine;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;

// The byte at position i of message `index` with `seed` (the same rule as the Go peer's).
uint8_t Pattern(uint32_t index, std::size_t i, uint32_t seed) {
  // The sum is cut to its low byte. For index 1 and position 8, seed 0 gives 31 + 56 = 87 and seed
  // 1 gives 188. Requests use seed 0 and answers seed 1, so a mere echo does not pass as an
  // answer.
  return static_cast<uint8_t>(index * 31 + static_cast<uint32_t>(i) * 7 + seed * 101);
}

// Starts with the index and the length, four bytes each, low byte first; the pattern fills the
// rest. Index 1 with length 100 begins 01 00 00 00 64 00 00 00. The length must be at least 8,
// since the header is written in any case.
Bytes Message(uint32_t index, std::size_t length) {
  Bytes msg(length);
  for (int b = 0; b < 4; ++b) msg[b] = static_cast<uint8_t>(index >> (8 * b));
  for (int b = 0; b < 4; ++b) msg[4 + b] = static_cast<uint8_t>(length >> (8 * b));
  for (std::size_t i = 8; i < length; ++i) msg[i] = Pattern(index, i, 0);
  return msg;
}

// The Go peer as a child process; reads its announcements from its standard output.
class PeerProcess {
 public:
  explicit PeerProcess(std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), ORV_KCP_PEER_PATH);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until posix_spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, ORV_KCP_PEER_PATH, &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next; while it stayed open, ReadLine would never see the
    // end of output after the peer exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start " ORV_KCP_PEER_PATH);
    }
    // The stream takes over the descriptor, so the destructor's fclose closes both.
    out_ = ::fdopen(fds[0], "r");
  }
  ~PeerProcess() {
    // Wait sets pid_ to -1 once the child is reaped, so a process that later gets the same id is
    // not killed here.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) ::fclose(out_);
  }
  // The next line of output ("" at the end).
  std::string ReadLine() {
    char line[256];
    // The newline stays in the result, which is why the expected closing line ends with one.
    return std::fgets(line, sizeof line, out_) != nullptr ? std::string(line) : std::string();
  }
  // Its exit status, waiting at most `limit`; -1 when it is still running.
  int Wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL, 9, gives
        // 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

struct Outcome {
  int good = 0;
  int bad = 0;
  std::string summary;
  std::string peerDone;
  int exitCode = -1;
};

// Sends `count` messages of the given sizes to the Go peer, checks every answer, then the
// peer's own account of what it received.
Outcome Exchange(const std::vector<std::size_t>& sizes, int count, double loss) {
  const uint32_t conv = 0x5A5A1234;
  // The conversation id, MTU and window sizes repeat those given to the engine below.
  PeerProcess peer({"-conv", std::to_string(conv), "-mtu", "512", "-sndwnd", "32", "-rcvwnd", "128", "-timeout", "50s"});
  std::smatch match;
  const std::string first = peer.ReadLine();
  const std::regex portLine("port (\\d+)");
  if (!std::regex_search(first, match, portLine)) throw std::runtime_error("the peer did not announce its port: " + first);
  const asio::ip::udp::endpoint remote(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(std::stoi(match[1])));

  asio::io_context io;
  asio::ip::udp::socket socket(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // With no datagram waiting, receive_from returns an error at once, which ends the receive loops
  // instead of stalling the engine's updates.
  socket.non_blocking(true);
  std::mt19937 random(99);
  std::uniform_real_distribution<double> roll(0.0, 1.0);
  KcpEngine engine(conv, [&](const uint8_t* data, int size) {
    // To the engine a dropped datagram looks sent, so only its own retransmission can repair the
    // loss. With a loss of 0.0 nothing is dropped, as a roll is never below zero.
    if (roll(random) < loss) return;
    boost::system::error_code ignored;
    socket.send_to(asio::buffer(data, static_cast<std::size_t>(size)), remote, 0, ignored);
  });
  engine.SetMtu(512);
  engine.SetWindowSize(32, 128);
  engine.SetNoDelay(1, 10, 2, 1);

  Outcome outcome;
  const auto start = Clock::now();
  auto nowMs = [&] { return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()); };
  int next = 0;
  bool endSent = false;
  Bytes datagram(65536);
  Bytes message(65536);
  while (outcome.summary.empty() && Clock::now() - start < std::chrono::seconds(40)) {
    // The limit counts segments, not messages, and is checked before each message. A 60000-byte
    // message takes 123 segments of 488 bytes, so the queue can pass 256 by a good part of one
    // message.
    while (next < count && engine.WaitSendCount() < 256) {
      const Bytes msg = Message(static_cast<uint32_t>(next), sizes[static_cast<std::size_t>(next) % sizes.size()]);
      if (engine.Send(msg) < 0) throw std::runtime_error("send refused");
      ++next;
    }
    // The end marker goes out only after every answer has been counted, so whatever arrives later
    // must be the peer's summary. A summary that is not empty ends the loop.
    if (next == count && outcome.good + outcome.bad == count && !endSent) {
      engine.Send(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
      endSent = true;
    }
    for (;;) {
      asio::ip::udp::endpoint from;
      boost::system::error_code error;
      const std::size_t n = socket.receive_from(asio::buffer(datagram), from, 0, error);
      if (error) break;
      if (roll(random) < loss) continue;
      engine.Input(std::span<const uint8_t>(datagram.data(), n));
    }
    engine.Update(nowMs());
    for (int size; (size = engine.Receive(message)) >= 0;) {
      if (endSent) {
        outcome.summary.assign(message.begin(), message.begin() + size);
        continue;
      }
      // The top byte is widened to unsigned first, because shifting a set high bit into an int's
      // sign bit is avoided that way.
      const uint32_t index = message[0] | (message[1] << 8) | (message[2] << 16) | (static_cast<uint32_t>(message[3]) << 24);
      bool ok = index < static_cast<uint32_t>(count) &&
                static_cast<std::size_t>(size) == sizes[index % sizes.size()];
      for (int i = 8; ok && i < size; ++i) ok = message[static_cast<std::size_t>(i)] == Pattern(index, static_cast<std::size_t>(i), 1);
      ++(ok ? outcome.good : outcome.bad);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Keep acknowledging until the peer has seen its last answer acknowledged and leaves.
  const auto linger = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < linger) {
    // Also paces the loop: while the peer runs, each call checks once and then sleeps 5 ms.
    int status = peer.Wait(std::chrono::milliseconds(1));
    if (status >= 0) {
      outcome.exitCode = status;
      break;
    }
    for (;;) {
      asio::ip::udp::endpoint from;
      boost::system::error_code error;
      const std::size_t n = socket.receive_from(asio::buffer(datagram), from, 0, error);
      if (error) break;
      if (roll(random) < loss) continue;
      engine.Input(std::span<const uint8_t>(datagram.data(), n));
    }
    engine.Update(nowMs());
  }
  // The pipe keeps what the peer wrote before it exited, so its last line can still be read now.
  outcome.peerDone = peer.ReadLine();
  return outcome;
}

TEST(KcpInteropTest, MessagesCrossBothWaysWithTheGoEngine) {
  // Sizes cover a bare header (8), the largest single segment (488, an MTU of 512 less the 24-byte
  // header) and the first size that needs two (489). Seventy messages send each of the seven sizes
  // ten times.
  const Outcome outcome = Exchange({8, 100, 488, 489, 1000, 4096, 60000}, 70, 0.0);
  EXPECT_EQ(outcome.good, 70);
  EXPECT_EQ(outcome.bad, 0);
  EXPECT_EQ(outcome.summary, "ok 70 bad 0");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.peerDone, "done good 70 bad 0\n");
}

TEST(KcpInteropTest, MessagesCrossBothWaysWithTheGoEngineAtTwentyPercentLoss) {
  // Loss applies in each direction, so a datagram and its reply both get through only 0.8 times
  // 0.8, or 64 percent, of the time.
  const Outcome outcome = Exchange({8, 100, 1000, 4096, 60000}, 40, 0.2);
  EXPECT_EQ(outcome.good, 40);
  EXPECT_EQ(outcome.bad, 0);
  EXPECT_EQ(outcome.summary, "ok 40 bad 0");
  EXPECT_EQ(outcome.exitCode, 0);
}

}  // namespace
