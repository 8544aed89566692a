/*
 * Checks that a source's tokens share its state, so cancelling the source runs what was registered
 * through them, and that an empty token accepts registrations but never runs them.
 */
#include "core/CancellationToken.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <vector>

using namespace OrvModel;

namespace {

TEST(CancellationTokenTest, CancelRunsRegisteredCallbacksOnceInOrder) {
  CancellationTokenSource source;
  CancellationToken token = source.Token();
  std::vector<int> calls;
  // The returned registration is dropped here, which does not unregister the callback: 1 still
  // runs. Only Dispose does that.
  token.Register([&] { calls.push_back(1); });
  auto second = token.Register([&] { calls.push_back(2); });
  token.Register([&] { calls.push_back(3); });
  second.Dispose();
  second.Dispose();
  EXPECT_FALSE(token.IsCancellationRequested());
  source.Cancel();
  source.Cancel();
  EXPECT_TRUE(token.IsCancellationRequested());
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  token.Register([&] { calls.push_back(4); });
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 4})) << "registering on a cancelled token runs at once";
}

TEST(CancellationTokenTest, EveryCallbackRunsEvenIfOneThrows) {
  CancellationTokenSource source;
  int ran = 0;
  // Registered first, so the counter shows that Cancel goes on to later callbacks before the
  // exception reaches the caller.
  source.Token().Register([] { throw Exception("first"); });
  source.Token().Register([&] { ++ran; });
  EXPECT_THROW(source.Cancel(), Exception);
  EXPECT_EQ(ran, 1);
}

TEST(CancellationTokenTest, DefaultTokenIsNeverCancelled) {
  CancellationToken none = CancellationToken::None();
  EXPECT_FALSE(none.CanBeCanceled());
  bool ran = false;
  none.Register([&] { ran = true; }).Dispose();
  EXPECT_FALSE(ran);
}

}  // namespace
