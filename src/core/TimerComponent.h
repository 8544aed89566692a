#pragma once

#include "core/CancellationToken.h"
#include "core/Component.h"
#include "core/MultiMap.h"
#include "core/SystemKinds.h"
#include "core/TaskCompletionSource.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <vector>

namespace OrvModel {

// One pending wait: its id, its due time (milliseconds since the Unix epoch) and its completion.
struct Timer {
  int64_t Id = 0;
  int64_t Time = 0;
  // Only the main thread starts, fires and awaits timers: no atomic operations needed.
  TaskCompletionSource<bool> tcs = TaskCompletionSource<bool>::ForMainThread();
};

// The timer table: awaitable waits for a delay or until a deadline, fired once per frame in order
// of due time (equal due times in start order). A wait never completes inside the call that starts
// it; a cancelled or removed wait never completes (whoever awaits it is destroyed, not resumed).
// Main thread only.
class TimerComponent : public Component {
 public:
  // Completes with true at the first Update whose clock reads at least now + time milliseconds.
  Task<bool> WaitAsync(int64_t time);
  // The same; cancelling the token removes the timer.
  Task<bool> WaitAsync(int64_t time, const CancellationToken& cancellationToken);
  // Completes with true at the first Update whose clock reads at least tillTime.
  Task<bool> WaitTillAsync(int64_t tillTime);
  // The same, cancellable.
  Task<bool> WaitTillAsync(int64_t tillTime, const CancellationToken& cancellationToken);
  // Forgets a pending timer and its due-time entry; its wait never completes. An unknown id does
  // nothing.
  void Remove(int64_t id);
  // Fires the due timers (once per frame, from its update system). Costs one clock read and one
  // comparison while no timer is due.
  void Update();

  // Abandons every pending wait, then disposes the component.
  void Dispose() override;

  // Pending timers by id.
  boost::unordered_flat_map<int64_t, Timer> timers;
  // Pending timer ids by due time, ascending; ids of one due time in start order.
  MultiMap<int64_t, int64_t> timeId;
  // Scratch list of the due times collected by an Update.
  std::vector<int64_t> timeOutTime;
  // The earliest due time that may be pending: Update does nothing while the clock is below it.
  int64_t minTime = 0;

 private:
  // Starts a timer due at tillTime; nowSeconds is the clock reading (in seconds) for its id.
  Task<bool> Start(int64_t tillTime, int64_t nowSeconds, const CancellationToken* cancellationToken);
  // Forgets a timer and its cancellation callback.
  void Forget(boost::unordered_flat_map<int64_t, Timer>::iterator it);
  // Restores the id table's full load once it has drained.
  void ResetDrift();

  // The cancellation callbacks of pending cancellable timers, removed when the timer fires or is
  // removed, so that a long-lived token does not collect them.
  boost::unordered_flat_map<int64_t, CancellationTokenRegistration> registrations_;
  bool updating_ = false;
  // How far ahead Update looks timers up, and from how many pending timers on.
  static constexpr size_t LookAhead = 4;
  static constexpr size_t LookAheadFrom = 65'536;
};

// Calls TimerComponent::Update every frame.
class TimerComponentUpdateSystem : public UpdateSystem<TimerComponent> {
 public:
  void Update(TimerComponent* self) override { self->Update(); }
};

}  // namespace OrvModel
