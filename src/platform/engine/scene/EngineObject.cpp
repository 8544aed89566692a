/*
 * Numbers objects from a process-wide counter as they are constructed, copies included.
 */
#include "platform/engine/scene/EngineObject.h"

#include <atomic>

namespace Engine {

namespace {

int64_t NextInstanceId() {
  static std::atomic<int64_t> next{1};
  // Relaxed order is enough: ids need only be distinct, and the atomic add ensures that.
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

EngineObject::EngineObject() : instanceId_(NextInstanceId()) {}

EngineObject::EngineObject(std::string name) : name_(std::move(name)), instanceId_(NextInstanceId()) {}

EngineObject::EngineObject(const EngineObject& other) : name_(other.name_), instanceId_(NextInstanceId()) {}

// Keeps its own instance id.
EngineObject& EngineObject::operator=(const EngineObject& other) {
  name_ = other.name_;
  return *this;
}

}  // namespace Engine
