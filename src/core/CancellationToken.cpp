/*
 * Source and tokens share one state holding the flag and the callbacks; a registration refers to
 * it weakly, so disposing it after that state is gone does nothing.
 */
#include "core/CancellationToken.h"

#include <algorithm>
#include <exception>

namespace OrvModel {

void CancellationTokenRegistration::Dispose() {
  auto state = state_.lock();
  state_.reset();
  if (!state) return;
  auto& callbacks = state->callbacks;
  callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(), [this](const auto& c) { return c.first == id_; }),
                  callbacks.end());
}

CancellationTokenRegistration CancellationToken::Register(std::function<void()> callback) const {
  if (!state_) return {};
  if (state_->cancelled) {
    callback();
    return {};
  }
  const uint64_t id = state_->nextId++;
  state_->callbacks.emplace_back(id, std::move(callback));
  return CancellationTokenRegistration(state_, id);
}

void CancellationTokenSource::Cancel() {
  if (state_->cancelled) return;
  // Set before the callbacks run, so that one registering another runs it at once and one
  // cancelling again returns.
  state_->cancelled = true;
  // Moved out so that a callback disposing a registration cannot alter the list being walked.
  auto callbacks = std::move(state_->callbacks);
  state_->callbacks.clear();
  std::exception_ptr first;
  for (auto& [id, callback] : callbacks) {
    try {
      callback();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace OrvModel
