#pragma once

#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/SceneObjectTemplate.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

// A pending engine-scene load, polled once per frame: progress rises to 1, then it is done.
class SceneLoadRequest {
 public:
  // 0 to 1.
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  // Why the load failed; empty on success.
  const std::string& error() const { return error_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneManager;
  std::string name_;
  float progress_ = 0;
  bool done_ = false;
  std::string error_;
  int framesLeft_ = 0;
};

// The engine scenes: the root objects of the active scene and the kept ones, and loading a scene
// by name. A scene is known by name through a template registered by the host (or an empty scene
// registered with a null template); loading it takes a few frames, then replaces every root object
// that is not kept by a copy of the scene's template. Main thread only.
class SceneManager {
 public:
  // Makes a scene known under a name (null content: an empty scene).
  static void RegisterScene(std::string name, std::shared_ptr<SceneObjectTemplate> content);
  // The name of the active scene ("" at start-up).
  static const std::string& ActiveSceneName();
  // Starts loading a scene; an unknown name fails the request when it is polled.
  static std::shared_ptr<SceneLoadRequest> LoadSceneAsync(std::string name);
  // Advances pending loads (the application calls it once per frame).
  static void Update();

  // Root objects of the active scene, then the kept ones.
  static std::vector<SceneObject*> RootObjects();
  // Calls visit on every object, depth first, roots in RootObjects order.
  static void ForEachObject(const std::function<void(SceneObject&)>& visit);
  // Destroys every object and forgets loads and registered scenes (tests, and shutdown).
  static void Reset();

 private:
  friend class SceneObject;
  static void AddRoot(std::shared_ptr<SceneObject> object);
  static std::shared_ptr<SceneObject> TakeRoot(SceneObject* object);
  static void Keep(SceneObject* object);
  static bool IsKept(const SceneObject* object);

 public:
  // Holds destroyed objects and removed components until the end of the frame, since code running
  // in the frame may still hold them; outside a frame they are freed at once.
  static void Bury(std::shared_ptr<SceneObject> object);
  static void Bury(std::unique_ptr<Component> component);
  // Frees what was buried during the frame (the application calls it after the late update).
  static void EndFrame();
  // Whether a frame is running (set by the application).
  static void SetInFrame(bool inFrame);
};

}  // namespace Engine
