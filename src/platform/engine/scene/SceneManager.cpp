/*
 * Owns the root objects and replaces them when a requested scene load completes. LoadSceneAsync()
 * queues a request, Update() counts it down and on its last step destroys the roots that are not
 * kept and instantiates the scene's template. Objects and components passed to Bury() during a
 * frame stay allocated until SetInFrame(false) runs EndFrame(), so code still running in that
 * frame can hold pointers to them.
 */
#include "platform/engine/scene/SceneManager.h"

#include <algorithm>

namespace Engine {

namespace {

// Frames a scene load takes: its progress is visible to code polling it in between.
constexpr int LoadFrames = 3;

// A root is moved between `roots`, which a scene load empties, and `kept`, which it leaves alone.
// The buried lists only delay destruction.
struct State {
  std::string activeScene;
  std::vector<std::shared_ptr<SceneObject>> roots;
  std::vector<std::shared_ptr<SceneObject>> kept;
  std::map<std::string, std::shared_ptr<SceneObjectTemplate>> scenes;
  std::vector<std::shared_ptr<SceneLoadRequest>> loads;
  std::vector<std::shared_ptr<SceneObject>> buriedObjects;
  std::vector<std::unique_ptr<Component>> buriedComponents;
  bool inFrame = false;
};

State& Shared() {
  static State state;
  return state;
}

// Ownership passes to the caller, so dropping the result may free the object. Returns null when
// the object is not in the list.
std::shared_ptr<SceneObject> TakeFrom(std::vector<std::shared_ptr<SceneObject>>& list, SceneObject* object) {
  auto it = std::find_if(list.begin(), list.end(), [object](const auto& o) { return o.get() == object; });
  if (it == list.end()) return nullptr;
  auto taken = std::move(*it);
  list.erase(it);
  return taken;
}

}  // namespace

void SceneManager::RegisterScene(std::string name, std::shared_ptr<SceneObjectTemplate> content) {
  Shared().scenes[std::move(name)] = std::move(content);
}

const std::string& SceneManager::ActiveSceneName() { return Shared().activeScene; }

std::shared_ptr<SceneLoadRequest> SceneManager::LoadSceneAsync(std::string name) {
  auto request = std::make_shared<SceneLoadRequest>();
  request->name_ = std::move(name);
  request->framesLeft_ = LoadFrames;
  Shared().loads.push_back(request);
  return request;
}

void SceneManager::Update() {
  auto& state = Shared();
  // Iterating over a copy keeps the loop valid when LoadSceneAsync() appends to state.loads; such
  // a request is first counted down in the next Update().
  auto loads = state.loads;  // a finished load may start another
  for (const auto& request : loads) {
    if (request->done_) continue;
    // With LoadFrames at 3, the first two updates report progress 0.3 and 0.6, and the third
    // performs the load.
    if (--request->framesLeft_ > 0) {
      request->progress_ = static_cast<float>(LoadFrames - request->framesLeft_) / LoadFrames * 0.9f;
      continue;
    }
    auto scene = state.scenes.find(request->name_);
    // An unknown name fails before anything is destroyed, so the current scene stays.
    if (scene == state.scenes.end()) {
      request->error_ = "scene " + request->name_ + " is not known";
      request->done_ = true;
      continue;
    }
    // Replace every root that is not kept.
    auto leaving = std::move(state.roots);
    // A moved-from vector has no guaranteed content, so it is cleared before destruction or
    // instantiation can use the list again.
    state.roots.clear();
    for (auto& root : leaving) {
      root->DestroyTree();
      Bury(std::move(root));
    }
    // Set before instantiation, so that code asking for the active scene meanwhile gets the new
    // name.
    state.activeScene = request->name_;
    // A scene registered with null content loads as an empty one.
    if (scene->second) {
      try {
        SceneObject::Instantiate(*scene->second);
      } catch (const std::exception& e) {
        // The old roots are already gone, so the load still completes, with the error recorded on
        // the request.
        request->error_ = e.what();
      }
    }
    request->progress_ = 1.0f;
    request->done_ = true;
  }
  std::erase_if(state.loads, [](const auto& r) { return r->done_; });
}

// Returns a snapshot, so ForEachObject() is not disturbed when a visitor adds or removes roots.
std::vector<SceneObject*> SceneManager::RootObjects() {
  auto& state = Shared();
  std::vector<SceneObject*> all;
  for (const auto& r : state.roots) all.push_back(r.get());
  for (const auto& r : state.kept) all.push_back(r.get());
  return all;
}

// Visits parents before their children. The child count is read again at each step, so children a
// visitor appends are visited too.
void SceneManager::ForEachObject(const std::function<void(SceneObject&)>& visit) {
  std::function<void(SceneObject&)> walk = [&](SceneObject& object) {
    visit(object);
    for (size_t i = 0; i < object.ChildCount(); ++i) walk(*object.GetChild(i));
  };
  for (SceneObject* root : RootObjects()) walk(*root);
}

void SceneManager::Reset() {
  auto& state = Shared();
  // Both lists are emptied before any tree is destroyed, so calls back into the manager do not
  // find the departing roots.
  auto roots = std::move(state.roots);
  auto kept = std::move(state.kept);
  state.roots.clear();
  state.kept.clear();
  for (auto& r : roots) r->DestroyTree();
  for (auto& r : kept) r->DestroyTree();
  roots.clear();
  kept.clear();
  state.scenes.clear();
  state.loads.clear();
  state.activeScene.clear();
  state.buriedObjects.clear();
  state.buriedComponents.clear();
}

void SceneManager::AddRoot(std::shared_ptr<SceneObject> object) { Shared().roots.push_back(std::move(object)); }

std::shared_ptr<SceneObject> SceneManager::TakeRoot(SceneObject* object) {
  auto& state = Shared();
  if (auto taken = TakeFrom(state.roots, object)) return taken;
  return TakeFrom(state.kept, object);
}

// Does nothing for an object that is not in `roots`, such as a child or one already kept.
void SceneManager::Keep(SceneObject* object) {
  auto& state = Shared();
  if (auto root = TakeFrom(state.roots, object)) state.kept.push_back(std::move(root));
}

bool SceneManager::IsKept(const SceneObject* object) {
  const auto& kept = Shared().kept;
  return std::any_of(kept.begin(), kept.end(), [object](const auto& o) { return o.get() == object; });
}

// Outside a frame the parameter's reference is simply dropped on return, freeing the object at
// once if it was the last.
void SceneManager::Bury(std::shared_ptr<SceneObject> object) {
  auto& state = Shared();
  if (!object) return;
  if (state.inFrame) state.buriedObjects.push_back(std::move(object));
}

void SceneManager::Bury(std::unique_ptr<Component> component) {
  auto& state = Shared();
  if (state.inFrame) state.buriedComponents.push_back(std::move(component));
}

void SceneManager::EndFrame() {
  auto& state = Shared();
  // Moved out first: destructors may destroy or bury more.
  auto objects = std::move(state.buriedObjects);
  // Locals are destroyed in reverse order, so buried components go before buried objects.
  auto components = std::move(state.buriedComponents);
  state.buriedObjects.clear();
  state.buriedComponents.clear();
}

void SceneManager::SetInFrame(bool inFrame) {
  // Lowered before EndFrame(), so that whatever destructors bury there is released at once rather
  // than queued until the next frame ends.
  Shared().inFrame = inFrame;
  if (!inFrame) EndFrame();
}

}  // namespace Engine
