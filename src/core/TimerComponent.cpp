#include "core/TimerComponent.h"

#include "core/IdGenerater.h"
#include "core/TimeHelper.h"

namespace OrvModel {

// One clock reading gives both the due time and the seconds term of the timer's id.
Task<bool> TimerComponent::WaitAsync(int64_t time) {
  const int64_t ticks = TimeHelper::NowTicks();
  return Start(ticks / 10'000 + time, ticks / 10'000'000, nullptr);
}

Task<bool> TimerComponent::WaitAsync(int64_t time, const CancellationToken& cancellationToken) {
  const int64_t ticks = TimeHelper::NowTicks();
  return Start(ticks / 10'000 + time, ticks / 10'000'000, &cancellationToken);
}

Task<bool> TimerComponent::WaitTillAsync(int64_t tillTime) {
  return Start(tillTime, TimeHelper::ClientNowSeconds(), nullptr);
}

Task<bool> TimerComponent::WaitTillAsync(int64_t tillTime, const CancellationToken& cancellationToken) {
  return Start(tillTime, TimeHelper::ClientNowSeconds(), &cancellationToken);
}

Task<bool> TimerComponent::Start(int64_t tillTime, int64_t nowSeconds, const CancellationToken* cancellationToken) {
  const int64_t id = IdGenerater::GenerateIdAt(nowSeconds);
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
    if (timers.contains(id)) registrations_.emplace(id, std::move(registration));
  }
  return task;
}

void TimerComponent::Remove(int64_t id) {
  auto it = timers.find(id);
  if (it == timers.end()) return;
  // Taken out of the table before it is dropped: dropping it destroys the coroutines waiting on it,
  // whose destructors may start or remove timers.
  Timer removed = std::move(it->second);
  Forget(it);
  // Its due-time entry would only be skipped when that time comes; drop it now so that waits
  // cancelled long before they are due do not pile up. While Update walks the lists it leaves
  // them alone (the walk skips the entry).
  if (!updating_) timeId.Remove(removed.Time, id);
}

void TimerComponent::Forget(boost::unordered_flat_map<int64_t, Timer>::iterator it) {
  const int64_t id = it->first;
  timers.erase(it);
  if (registrations_.empty()) return;
  auto registration = registrations_.find(id);
  if (registration == registrations_.end()) return;
  registration->second.Dispose();
  registrations_.erase(registration);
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
  // The collected due times are the first entries of the table, and only this walk removes
  // entries, so one iterator visits them in order without looking any up; entries that resumed
  // code adds meanwhile are stepped over (they wait for the next Update), except more timers under
  // a collected due time, which fire in this walk.
  auto entry = timeId.GetDictionary().begin();
  for (const int64_t time : timeOutTime) {
    while (entry->first != time) ++entry;
    // Indexed, with the size read again after every completion: resumed code may start a timer
    // with this very due time (it then fires in this walk, exactly once). The list itself stays in
    // place: only this walk removes due times, and a disposal ends the walk.
    const std::vector<int64_t>& ids = entry->second;
    // A table past the caches misses on every lookup: looking a timer a few places ahead up first
    // lets its slot load while this one fires.
    const bool lookAhead = timers.size() > LookAheadFrom;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (lookAhead && i + LookAhead < ids.size()) {
        auto ahead = timers.find(ids[i + LookAhead]);
        if (ahead != timers.end()) __builtin_prefetch(&ahead->second);
      }
      auto it = timers.find(ids[i]);
      if (it == timers.end()) continue;  // removed or cancelled
      Timer fired = std::move(it->second);
      Forget(it);
      fired.tcs.SetResult(true);  // resumes the awaiting code now
      if (InstanceId() != instanceId) {
        // Resumed code disposed this component: its tables are gone.
        updating_ = false;
        return;
      }
    }
    entry = timeId.Remove(entry);
  }
  updating_ = false;
  ResetDrift();
}

void TimerComponent::ResetDrift() {
  // Erasing from the id table's crowded groups lowers the load it accepts before a rehash, so a
  // table that fills and drains again and again would rehash into new storage every few rounds.
  // Once it is empty, clearing it restores the full load (7/8 of the slots). Clearing walks every
  // group of 15 slots, so it waits until the erases have taken about one slot per group: its cost
  // stays below that of the erases, however large the table grew once.
  if (!timers.empty()) return;
  const size_t capacity = timers.bucket_count();
  if (capacity == 0 || timers.max_load() + capacity / 15 > capacity / 8 * 7) return;
  timers.clear();
}

void TimerComponent::Dispose() {
  if (IsDisposed()) return;
  // Moved out first: dropping the timers destroys their waiters, which may touch this component.
  auto pending = std::move(timers);
  timers.clear();
  for (auto& [id, registration] : registrations_) registration.Dispose();
  registrations_.clear();
  timeId.Clear();
  timeOutTime.clear();
  minTime = 0;
  updating_ = false;
  pending.clear();
  Component::Dispose();
}

}  // namespace OrvModel
