/*
 * Runs the listeners of one event from a single list of one-argument callbacks, into which Add
 * wraps the no-argument form; Call walks a copy, so an add or a removal during the event counts
 * from the next one.
 */
#include "platform/xui/EventListener.h"

#include <algorithm>

namespace XUI {

int EventListener::Add(Callback0 callback) {
  if (!callback) return 0;
  return Add(Callback1([callback = std::move(callback)](EventContext&) { callback(); }));
}

int EventListener::Add(Callback1 callback) {
  // Ids start at 1, so 0 tells the caller that nothing was added.
  if (!callback) return 0;
  const int id = nextId_++;
  listeners_.push_back({id, std::move(callback)});
  return id;
}

int EventListener::Set(Callback0 callback) {
  // A null callback still clears the list, and the result is then 0.
  listeners_.clear();
  return Add(std::move(callback));
}

int EventListener::Set(Callback1 callback) {
  listeners_.clear();
  return Add(std::move(callback));
}

void EventListener::Remove(int id) {
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void EventListener::Clear() { listeners_.clear(); }

void EventListener::Call() {
  if (listeners_.empty()) return;
  // A snapshot: listeners may change the list (or dispose the owner) while they run.
  const std::vector<Entry> snapshot = listeners_;
  EventContext context(owner_);
  for (const Entry& entry : snapshot) {
    entry.callback(context);
    if (context.isStopped()) break;
  }
}

}  // namespace XUI
