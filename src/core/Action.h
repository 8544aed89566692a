#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace OrvModel {

// A parameterless callback that is cheap to copy (a shared, immutable target): the per-frame
// hooks are copied before they are called, so a hook may replace or clear itself while it runs,
// and calling one never allocates.
class Action {
 public:
  Action() = default;
  Action(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): clears like a delegate
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Action> &&
                                              std::is_invocable_v<F&>>>
  Action(F&& f)  // NOLINT(google-explicit-constructor): assigned from lambdas like a delegate
      : target_(std::make_shared<const std::function<void()>>(std::forward<F>(f))) {}

  // Whether a callback is set.
  explicit operator bool() const { return target_ && *target_; }
  // Calls the callback; the call keeps the target alive even if the Action is reassigned.
  void operator()() const {
    auto target = target_;
    (*target)();
  }

 private:
  std::shared_ptr<const std::function<void()>> target_;
};

}  // namespace OrvModel
