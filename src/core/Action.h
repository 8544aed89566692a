#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace OrvModel {

// A parameterless callback that is cheap to copy and to call (a shared, immutable target): the
// per-frame hooks are kept alive while they run, so a hook may replace or clear itself while it
// runs, and calling one never allocates. The target's count is a plain integer, not an atomic:
// like the hooks it serves, an Action belongs to the main thread.
class Action {
 public:
  Action() = default;
  Action(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): clears like a delegate
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Action> &&
                                              std::is_invocable_v<std::decay_t<F>&>>>
  Action(F&& f) {  // NOLINT(google-explicit-constructor): assigned from lambdas like a delegate
    // An empty callable (an empty std::function, a null function pointer) makes an empty Action.
    if constexpr (std::is_constructible_v<bool, std::decay_t<F>&>) {
      if (!static_cast<bool>(f)) return;
    }
    target_ = new Holder<std::decay_t<F>>(std::forward<F>(f));
  }
  Action(const Action& other) noexcept : target_(other.target_) {
    if (target_ != nullptr) ++target_->refs;
  }
  Action(Action&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}
  Action& operator=(const Action& other) noexcept {
    Action copy(other);
    std::swap(target_, copy.target_);
    return *this;
  }
  Action& operator=(Action&& other) noexcept {
    Action moved(std::move(other));
    std::swap(target_, moved.target_);
    return *this;
  }
  ~Action() { Release(target_); }

  // Whether a callback is set.
  explicit operator bool() const { return target_ != nullptr; }
  // The stored callable if it is an F (as std::function::target), otherwise null.
  template <class F>
  const F* Target() const {
    const auto* holder = dynamic_cast<const Holder<F>*>(target_);
    return holder != nullptr ? &holder->f : nullptr;
  }
  // Whether both hold the same callback (copies of one assignment), or are both empty.
  friend bool operator==(const Action& a, const Action& b) { return a.target_ == b.target_; }
  // Calls the callback; the call keeps the target alive even if the Action is reassigned.
  void operator()() const {
    Callable* target = target_;
    ++target->refs;
    struct Keep {
      Callable* target;
      ~Keep() { Release(target); }
    } keep{target};
    target->Call();
  }

 private:
  struct Callable {
    size_t refs = 1;
    virtual ~Callable() = default;
    virtual void Call() = 0;
  };
  template <class F>
  struct Holder final : Callable {
    template <class G>
    explicit Holder(G&& g) : f(std::forward<G>(g)) {}
    void Call() override { f(); }
    F f;
  };
  static void Release(Callable* target) noexcept {
    if (target != nullptr && --target->refs == 0) delete target;
  }

  Callable* target_ = nullptr;
};

}  // namespace OrvModel
