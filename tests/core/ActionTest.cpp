// Action, the callback type of the per-frame hooks: copies share one target, a running call keeps
// its target alive when the Action is cleared or replaced, and empty callables make empty Actions.

#include "core/Action.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using OrvModel::Action;

// A callable that tells when its last copy is gone.
struct Tracked {
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  std::function<void()> body;
  void operator()() const { body(); }
};

TEST(ActionTest, CopiesShareOneTargetUntilTheLastGoes) {
  Tracked tracked;
  std::weak_ptr<int> alive = tracked.alive;
  int calls = 0;
  tracked.body = [&calls] { ++calls; };
  Action a(std::move(tracked));
  Action b = a;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == Action());
  EXPECT_NE(a.Target<Tracked>(), nullptr);
  EXPECT_EQ(a.Target<Tracked>(), b.Target<Tracked>());
  EXPECT_EQ(a.Target<int>(), nullptr);
  a();
  b();
  EXPECT_EQ(calls, 2);
  a = nullptr;
  EXPECT_FALSE(a);
  EXPECT_FALSE(alive.expired());
  b = Action();
  EXPECT_TRUE(alive.expired());
}

TEST(ActionTest, ARunningCallKeepsItsTargetWhenTheActionIsReplaced) {
  Action hook;
  Tracked tracked;
  std::weak_ptr<int> alive = tracked.alive;
  bool aliveDuringCall = false;
  tracked.body = [&] {
    hook = [] {};  // replaces (and releases) the running callback
    aliveDuringCall = !alive.expired();
  };
  hook = Action(std::move(tracked));
  hook();
  EXPECT_TRUE(aliveDuringCall);
  EXPECT_TRUE(alive.expired());
  EXPECT_TRUE(hook);
}

TEST(ActionTest, EmptyCallablesMakeEmptyActions) {
  EXPECT_FALSE(Action(std::function<void()>()));
  EXPECT_FALSE(Action(static_cast<void (*)()>(nullptr)));
  EXPECT_FALSE(Action(nullptr));
  EXPECT_TRUE(Action([] {}));
  Action moved([] {});
  Action to = std::move(moved);
  EXPECT_TRUE(to);
  EXPECT_FALSE(moved);  // NOLINT(bugprone-use-after-move): a moved-from Action is empty
}

}  // namespace
