#pragma once

#include <cstdint>
#include <string>

namespace Engine {

// Base of everything the engine hands out (scene objects, their components, assets): a name and an
// instance id that is unique in the process and stable for the object's life.
class EngineObject {
 public:
  EngineObject();
  explicit EngineObject(std::string name);
  // A copy is a new object: it gets its own instance id.
  EngineObject(const EngineObject& other);
  EngineObject& operator=(const EngineObject& other);
  virtual ~EngineObject() = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Unique in the process, never reused.
  int64_t GetInstanceID() const { return instanceId_; }

 private:
  std::string name_;
  int64_t instanceId_;
};

}  // namespace Engine
