#include "core/EventSystem.h"

#include "core/EventAttribute.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/TypeInfo.h"

#include <boost/container_hash/hash.hpp>
#include <boost/core/demangle.hpp>

namespace OrvModel {

namespace {

// Marks a pass as running and counts nested passes, so that retired system instances are freed
// only outside every pass.
struct PassScope {
  PassScope(bool& running, int& depth) : running_(running), depth_(depth) {
    running_ = true;
    ++depth_;
  }
  ~PassScope() {
    running_ = false;
    --depth_;
  }
  bool& running_;
  int& depth_;
};

template <class Interface>
void Enter(UnOrderMultiMap<const TypeInfo*, Interface*>& registry, Object* instance) {
  if (auto* system = dynamic_cast<Interface*>(instance)) registry.Add(&system->Type(), system);
}

}  // namespace

size_t EventSystem::StringHash::operator()(std::string_view text) const {
  return boost::hash<std::string_view>()(text);
}

EventSystem::EventSystem() = default;

void EventSystem::LogGuarded(const std::exception& e) { Log::Error(e); }

std::string EventSystem::DemangledName(const std::type_info& type) { return boost::core::demangle(type.name()); }

void EventSystem::ThrowNoAwake(const TypeInfo& type, std::initializer_list<std::string> arguments) {
  std::string list;
  for (const std::string& argument : arguments) {
    if (!list.empty()) list += ", ";
    list += argument;
  }
  throw Exception("no awake system of " + type.FullName() + " takes (" + list + ")");
}
void EventSystem::LogGuarded(const std::exception_ptr& e) { Log::Error(e); }

void Detail::LogSystemFailure(const std::exception& e) { Log::Error(e); }
void Detail::LogSystemFailure(const std::exception_ptr& e) { Log::Error(e); }

void EventSystem::Add(DLLType dllType, Assembly assembly) {
  assemblies.insert_or_assign(dllType, std::move(assembly));
  RebuildSystems();
  RebuildEvents();
  Load();
}

const Assembly& EventSystem::Get(DLLType dllType) const {
  auto it = assemblies.find(dllType);
  if (it == assemblies.end()) {
    throw KeyNotFoundException("no module registered as DLLType " + std::to_string(static_cast<int>(dllType)));
  }
  return it->second;
}

std::vector<const Assembly*> EventSystem::GetAll() const {
  std::vector<const Assembly*> all;
  for (const auto& [kind, assembly] : assemblies) all.push_back(&assembly);
  return all;
}

std::vector<const TypeInfo*> EventSystem::GetRegisteredTypes() const {
  std::vector<const TypeInfo*> types;
  for (const auto& [kind, assembly] : assemblies) {
    types.insert(types.end(), assembly.GetTypes().begin(), assembly.GetTypes().end());
  }
  return types;
}

void EventSystem::RebuildSystems() {
  ++generation_;
  ++changes_;
  awakeSystems.Clear();
  startSystems.Clear();
  destroySystems.Clear();
  loadSystems.Clear();
  updateSystems.Clear();
  lateUpdateSystems.Clear();
  changeSystems.Clear();
  // A system running right now may be among the old instances: keep them until the frame ends.
  for (auto& instance : systemInstances_) retiredInstances_.push_back(std::move(instance));
  systemInstances_.clear();

  for (const TypeInfo* type : GetRegisteredTypes()) {
    if (!type->HasAttribute<ObjectSystemAttribute>()) continue;
    Ref<Object> instance = type->Create();
    Enter(awakeSystems, instance.get());
    Enter(startSystems, instance.get());
    Enter(destroySystems, instance.get());
    Enter(loadSystems, instance.get());
    Enter(updateSystems, instance.get());
    Enter(lateUpdateSystems, instance.get());
    Enter(changeSystems, instance.get());
    systemInstances_.push_back(std::move(instance));
  }
  if (passDepth_ == 0) retiredInstances_.clear();
}

void EventSystem::RebuildEvents() {
  allEvents.clear();
  for (const TypeInfo* type : GetRegisteredTypes()) {
    for (const EventAttribute* attribute : type->GetAttributes<EventAttribute>()) {
      Ref<Object> instance = type->Create();
      Ref<IEvent> handler(dynamic_cast<IEvent*>(instance.get()));
      if (!handler) {
        Log::Error(type->Name() + " 没有继承IEvent");
        continue;
      }
      RegisterEvent(attribute->Type, std::move(handler));
    }
  }
}

void EventSystem::Add(Component* component) {
  const int64_t id = component->InstanceId();
  auto [it, inserted] = allComponents.try_emplace(id, component);
  if (!inserted) {
    throw ArgumentException("An item with the same key has already been added. Key: " + std::to_string(id));
  }
  component->registeredId_ = id;
  ++changes_;  // a running pass may have to walk the queues further

  const TypeInfo* type = &component->GetType();
  if (startSystems.ContainsKey(type)) starts.push_back({id, PinnedRef<Component>(component)});
  // A disposed instance (id 0) never runs in the passes below, which check liveness by the
  // registered id alone: their queued ids are never 0.
  if (id == 0) return;
  if (loadSystems.ContainsKey(type)) loaders.push_back({id, PinnedRef<Component>(component)});
  if (updateSystems.ContainsKey(type)) updates.push_back({id, PinnedRef<Component>(component)});
  if (lateUpdateSystems.ContainsKey(type)) lateUpdates.push_back({id, PinnedRef<Component>(component)});
}

void EventSystem::Remove(int64_t id) {
  auto it = allComponents.find(id);
  if (it == allComponents.end()) return;
  if (it->second->registeredId_ == id) it->second->registeredId_ = 0;
  allComponents.erase(it);
}

Component* EventSystem::Get(int64_t id) const {
  auto it = allComponents.find(id);
  return it == allComponents.end() ? nullptr : it->second.get();
}

void EventSystem::Start() {
  if (starting_) return;
  PassScope scope(starting_, passDepth_);
  // Indexed: start systems may register components, which are started in the same pass.
  for (size_t i = 0; i < starts.size(); ++i) {
    const Queued entry = std::move(starts[i]);
    Component* component = entry.component.get();
    if (component->registeredId_ != entry.id) continue;
    RunAll(component, startSystems);
  }
  starts.clear();
}

template <class Interface>
void EventSystem::RunAll(Component* component, UnOrderMultiMap<const TypeInfo*, Interface*>& registry) {
  const TypeInfo* type = &component->GetType();
  const uint64_t generation = generation_;
  for (size_t i = 0; generation == generation_; ++i) {
    const auto* systems = registry[type];
    if (systems == nullptr || i >= systems->size()) return;
    Interface* system = (*systems)[i];
    Guard([&] { system->Run(component); });
  }
}

template <class Interface>
void EventSystem::RunPass(bool& running, Queue& queue, UnOrderMultiMap<const TypeInfo*, Interface*>& registry) {
  // A pass started from inside itself would walk and truncate the queue under the outer one.
  if (running) return;
  PassScope scope(running, passDepth_);
  // Consecutive components are mostly of one type: remember the last type's system list.
  const TypeInfo* cachedType = nullptr;
  const std::vector<Interface*>* systems = nullptr;
  Detail::PassWalk walk{&queue, 0, 0, nullptr, &generation_, generation_, &changes_};
  // Only systems append to the queue (components registered during the pass run in it too), so
  // the size is read again after they ran.
  while (walk.next < queue.size()) {
    Queued& entry = queue[walk.next];
    if (!Detail::PassAccess::IsLive(entry)) {
      ++walk.next;
      continue;
    }
    Component* component = entry.component.get();
    const TypeInfo* type = Detail::PassAccess::TypeOf(component);
    if (type != cachedType) {
      cachedType = type;
      systems = registry[type];
    }
    if (systems == nullptr) {
      ++walk.next;
      continue;
    }
    walk.startGeneration = generation_;
    if (systems->size() == 1) {
      // The common case: the one system walks the whole run of its type.
      walk.type = type;
      systems->front()->RunQueued(walk);
    } else {
      // Carried to the next pass before the systems run, so a system that disposes its own
      // component still leaves the id queued once more; the next pass drops it. The kept entry
      // also keeps the instance alive while its systems run.
      if (walk.kept != walk.next) queue[walk.kept] = std::move(entry);
      ++walk.kept;
      ++walk.next;
      for (size_t i = 0; i < systems->size(); ++i) {
        Interface* system = (*systems)[i];
        Guard([&] { system->Run(component); });
        if (walk.startGeneration != generation_) break;  // a system re-registered a module: list is gone
      }
    }
    if (walk.startGeneration != generation_) cachedType = nullptr;
  }
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(walk.kept), queue.end());
}

void EventSystem::Update() {
  if (passDepth_ == 0) retiredInstances_.clear();
  Start();
  RunPass(updating_, updates, updateSystems);
}

void EventSystem::LateUpdate() { RunPass(lateUpdating_, lateUpdates, lateUpdateSystems); }

void EventSystem::Load() { RunPass(loading_, loaders, loadSystems); }

void EventSystem::Change(Component* component) { RunAll(component, changeSystems); }

void EventSystem::Destroy(Component* component) { RunAll(component, destroySystems); }

void EventSystem::RegisterEvent(std::string eventId, Ref<IEvent> handler) {
  allEvents[std::move(eventId)].push_back(std::move(handler));
}

}  // namespace OrvModel
