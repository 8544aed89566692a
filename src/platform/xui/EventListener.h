#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace XUI {

class UIObject;

// What a listener receives: the object the event happened on. `StopPropagation` keeps the
// remaining listeners of this event from running.
class EventContext {
 public:
  explicit EventContext(UIObject* sender) : sender_(sender) {}
  UIObject* sender() const { return sender_; }
  void StopPropagation() { stopped_ = true; }
  bool isStopped() const { return stopped_; }

 private:
  UIObject* sender_;
  bool stopped_ = false;
};

// The listeners of one event of one object (a click, for instance), called in the order they were
// added. A listener may add or remove listeners while it runs: the call goes through the list as
// it was when the event fired. Main thread only.
class EventListener {
 public:
  using Callback0 = std::function<void()>;
  using Callback1 = std::function<void(EventContext&)>;

  explicit EventListener(UIObject* owner) : owner_(owner) {}

  // Adds a listener; returns its id for Remove.
  int Add(Callback0 callback);
  int Add(Callback1 callback);
  // Replaces every listener with this one.
  int Set(Callback0 callback);
  int Set(Callback1 callback);
  // Removes the listener with that id; an unknown id does nothing.
  void Remove(int id);
  // Removes every listener.
  void Clear();
  // Number of listeners.
  size_t Count() const { return listeners_.size(); }
  bool isEmpty() const { return listeners_.empty(); }
  // Calls every listener (an exception from a listener propagates to the caller and stops the call).
  void Call();

 private:
  struct Entry {
    int id;
    Callback1 callback;
  };
  UIObject* owner_;
  int nextId_ = 1;
  std::vector<Entry> listeners_;
};

}  // namespace XUI
