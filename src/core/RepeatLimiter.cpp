/*
 * Limits repeated lines with one fixed window per key, opened by the key's first line and reopened
 * by the first line after it expires.
 */
#include "core/RepeatLimiter.h"

#include <algorithm>

namespace OrvModel {

RepeatLimiter::Verdict RepeatLimiter::Check(std::string_view source, std::string_view reason, int64_t nowMs) {
  std::string normalized(source);
  normalized.reserve(source.size() + 1 + reason.size());
  normalized.push_back('\n');
  for (char c : reason) {
    if (c < '0' || c > '9') normalized.push_back(c);
  }
  auto it = entries_.find(normalized);
  if (it == entries_.end()) {
    if (entries_.size() >= maxKeys_) MakeRoom(nowMs);
    entries_.emplace(std::move(normalized), Entry{nowMs, 1, 0});
    return {true, 0};
  }
  Entry& entry = it->second;
  Verdict verdict;
  if (nowMs - entry.windowStart >= windowMs_) {
    verdict.suppressed = entry.suppressed;
    // Restarts at 0 because the burst check below counts this line. With burst 2 and window 1000,
    // lines at 0, 10 and 20 give write, write, drop; one at 1000 is written and reports 1
    // suppressed.
    entry = Entry{nowMs, 0, 0};
  }
  if (entry.count < burst_) {
    ++entry.count;
    verdict.write = true;
  } else {
    ++entry.suppressed;
  }
  return verdict;
}

void RepeatLimiter::MakeRoom(int64_t nowMs) {
  const std::size_t before = entries_.size();
  // Keys with suppressed lines are kept until they are reported, unless nothing else frees room.
  boost::unordered::erase_if(entries_, [&](const auto& entry) {
    return nowMs - entry.second.windowStart >= windowMs_ && entry.second.suppressed == 0;
  });
  // Nothing was erased, so every key goes, unreported counts included.
  if (entries_.size() == before) entries_.clear();
}

}  // namespace OrvModel
