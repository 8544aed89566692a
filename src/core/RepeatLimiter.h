#pragma once

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace OrvModel {

// Decides which repeats of a log line are written: per source and reason, at most `burst` lines
// per window of `windowMs`; the rest are counted and reported once the window is over. Reasons
// that differ only in their decimal digits count as the same ("size: 60001" and "size: 60002"),
// so a sender cannot dodge the limit by varying a number; sources are compared exactly. Holds at most `maxKeys` keys (expired ones are
// forgotten first), so many senders cannot grow it without bound. Not thread-safe by itself.
class RepeatLimiter {
 public:
  // What to do with one line.
  struct Verdict {
    bool write = false;           // write the line
    std::size_t suppressed = 0;   // lines of this key dropped in the window that just ended
  };

  RepeatLimiter(int burst, int64_t windowMs, std::size_t maxKeys = 4096)
      : burst_(burst), windowMs_(windowMs), maxKeys_(maxKeys) {}

  // One occurrence of `reason` from `source` at `nowMs` (any monotonic millisecond clock).
  Verdict Check(std::string_view source, std::string_view reason, int64_t nowMs);
  // Forgets every key.
  void Clear() { entries_.clear(); }
  // Number of keys held.
  std::size_t KeyCount() const { return entries_.size(); }

 private:
  struct Entry {
    int64_t windowStart = 0;
    int count = 0;
    std::size_t suppressed = 0;
  };
  // Drops expired keys; if none expired, drops all (a flood of distinct senders).
  void MakeRoom(int64_t nowMs);

  int burst_;
  int64_t windowMs_;
  std::size_t maxKeys_;
  boost::unordered_flat_map<std::string, Entry> entries_;
};

}  // namespace OrvModel
