#include "core/TimerComponent.h"

#include "core/IdGenerater.h"
#include "core/TimeHelper.h"

namespace OrvModel {

Task<bool> TimerComponent::WaitAsync(int64_t time) { return Start(TimeHelper::Now() + time, nullptr); }

Task<bool> TimerComponent::WaitAsync(int64_t time, const CancellationToken& cancellationToken) {
  return Start(TimeHelper::Now() + time, &cancellationToken);
}

Task<bool> TimerComponent::WaitTillAsync(int64_t tillTime) { return Start(tillTime, nullptr); }

Task<bool> TimerComponent::WaitTillAsync(int64_t tillTime, const CancellationToken& cancellationToken) {
  return Start(tillTime, &cancellationToken);
}

Task<bool> TimerComponent::Start(int64_t tillTime, const CancellationToken* cancellationToken) {
  const int64_t id = IdGenerater::GenerateId();
  Timer& timer = timers[id];
  timer.Id = id;
  timer.Time = tillTime;
  Task<bool> task = timer.tcs.GetTask();
  timeId.Add(tillTime, id);
  if (tillTime < minTime) minTime = tillTime;
  if (cancellationToken != nullptr) {
    // Weak: a token may outlive the component.
    WeakRef<TimerComponent> self(this);
    auto registration = cancellationToken->Register([self, id] {
      if (TimerComponent* timers = self.get()) timers->Remove(id);
    });
    // An already cancelled token removed the timer inside Register.
    if (auto it = timers.find(id); it != timers.end()) it->second.registration = std::move(registration);
  }
  return task;
}

void TimerComponent::Remove(int64_t id) {
  auto it = timers.find(id);
  if (it == timers.end()) return;
  // Taken out of the table before it is dropped: dropping it destroys the coroutines waiting on it,
  // whose destructors may start or remove timers.
  Timer removed = std::move(it->second);
  timers.erase(it);
}

void TimerComponent::Update() {
  if (timeId.Count() == 0 || updating_) return;
  const int64_t now = TimeHelper::Now();
  if (now < minTime) return;

  updating_ = true;
  timeOutTime.clear();
  for (const auto& [time, ids] : timeId.GetDictionary()) {
    if (time > now) {
      minTime = time;
      break;
    }
    timeOutTime.push_back(time);
  }

  const int64_t instanceId = InstanceId();
  for (const int64_t time : timeOutTime) {
    // Indexed and looked up again after every completion: resumed code may start a timer with
    // this very due time (it then fires in this walk, exactly once).
    for (size_t i = 0;; ++i) {
      const std::vector<int64_t>* ids = timeId[time];
      if (ids == nullptr || i >= ids->size()) break;
      auto it = timers.find((*ids)[i]);
      if (it == timers.end()) continue;  // removed or cancelled
      Timer fired = std::move(it->second);
      timers.erase(it);
      fired.registration.Dispose();
      fired.tcs.SetResult(true);  // resumes the awaiting code now
      if (InstanceId() != instanceId) {
        // Resumed code disposed this component: its tables are gone.
        updating_ = false;
        return;
      }
    }
    timeId.Remove(time);
  }
  updating_ = false;
}

void TimerComponent::Dispose() {
  if (IsDisposed()) return;
  // Moved out first: dropping the timers destroys their waiters, which may touch this component.
  auto pending = std::move(timers);
  timers.clear();
  timeId.Clear();
  timeOutTime.clear();
  minTime = 0;
  updating_ = false;
  pending.clear();
  Component::Dispose();
}

}  // namespace OrvModel
