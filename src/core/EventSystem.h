#pragma once

#include "core/Assembly.h"
#include "core/Component.h"
#include "core/DLLType.h"
#include "core/IEvent.h"
#include "core/SystemKinds.h"
#include "core/UnOrderMultiMap.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <any>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace OrvModel {

// The registry of lifecycle systems and event handlers of the registered modules, the table of
// live registered components, and the dispatcher: awake and destroy systems at creation and
// disposal, start, update, late-update and load systems through queues of instance ids drained
// once per frame. Main thread only; the per-frame passes allocate nothing.
class EventSystem {
 public:
  EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // Registers a module under its kind (replacing the one before), rebuilds every registry from
  // the registered types, then runs one load pass.
  void Add(DLLType dllType, Assembly assembly);
  // The module registered under that kind; an absent kind is an error.
  const Assembly& Get(DLLType dllType) const;
  // All registered modules, in kind order.
  std::vector<const Assembly*> GetAll() const;
  // All types of all registered modules, module after module, each in declaration order.
  std::vector<const TypeInfo*> GetRegisteredTypes() const;

  // Registers a live component and queues it for the passes its type has systems for.
  // A second registration of the same instance id is an error.
  void Add(Component* component);
  // Unregisters an instance id; an absent id is ignored.
  void Remove(int64_t id);
  // The registered component with that id, or null.
  Component* Get(int64_t id) const;

  // Runs the awake systems of the component's type that take exactly the arguments A... (text
  // literals and character pointers count as std::string, as for events). When the type has
  // awake systems but none takes these arguments, nothing runs and the call fails naming the
  // type and the argument types: a component is never left silently unawoken.
  template <class... A>
  void Awake(Component* component, A... a) {
    if constexpr ((IsCharacterPointer<A> || ...)) {
      Awake(component, TextArgument(std::move(a))...);
    } else {
      const TypeInfo* type = &component->GetType();
      const std::type_info& signature = typeid(IAwake<A...>);
      const uint64_t generation = generation_;
      bool matched = false;
      // Indexed and re-looked-up: a system may register a module (rebuilding the registries).
      for (size_t i = 0; generation == generation_; ++i) {
        const auto* systems = awakeSystems[type];
        if (systems == nullptr || i >= systems->size()) break;
        IAwakeSystem* system = (*systems)[i];
        if (system->Signature() != signature) continue;
        matched = true;
        auto* awake = static_cast<IAwake<A...>*>(system->Entry());
        Guard([&] { awake->Run(component, a...); });
      }
      if (!matched && generation == generation_ && awakeSystems[type] != nullptr) {
        ThrowNoAwake(*type, {ArgumentTypeName<A>()...});
      }
    }
  }

  // The passes below are not re-entrant: a pass started by one of its own systems does nothing.
  // Drains the start queue: each registration yields at most one start.
  void Start();
  // Start(), then one update pass.
  void Update();
  // One late-update pass.
  void LateUpdate();
  // One load pass.
  void Load();
  // Runs the change systems of the component's type.
  void Change(Component* component);
  // Runs the destroy systems of the component's type (called by Component::Dispose).
  void Destroy(Component* component);

  // Appends a handler to an event's list (no duplicate check).
  void RegisterEvent(std::string eventId, Ref<IEvent> handler);
  // Calls every handler of the event with the arguments as untyped values, each guarded.
  // Character pointers are passed as std::string.
  template <class... A>
  void Run(std::string_view eventId, A... a) {
    static_assert(sizeof...(A) <= 3, "an event takes at most three arguments");
    auto it = allEvents.find(eventId);
    if (it == allEvents.end()) return;
    const size_t count = it->second.size();
    for (size_t i = 0; i < count; ++i) {
      // Re-find each time: a handler may register or clear handlers while the event runs.
      it = allEvents.find(eventId);
      if (it == allEvents.end() || i >= it->second.size()) return;
      Ref<IEvent> handler = it->second[i];
      if (!handler) continue;
      Guard([&] { handler->Handle(ToAny(a)...); });
    }
  }

  // Number of live registered components.
  size_t ComponentCount() const { return allComponents.size(); }

 private:
  // An instance id queued for a pass, with the instance it was registered as. A pass walks its
  // queue in order and keeps the ids it carries to the next pass in place, compacting over the
  // dropped ones: the order is that of a drained queue refilled into a second one, without moving
  // a single entry in a steady frame. Ids registered during the pass are appended and walked in
  // the same pass. The vector only grows, so passes allocate nothing.
  using Queued = Detail::QueuedComponent;
  using Queue = Detail::PassQueue;

  template <class F>
  static void Guard(F&& call) {
    try {
      call();
    } catch (const std::exception& e) {
      LogGuarded(e);
    } catch (...) {
      LogGuarded(std::current_exception());
    }
  }
  static void LogGuarded(const std::exception& e);
  static void LogGuarded(const std::exception_ptr& e);

  template <class A>
  static constexpr bool IsCharacterPointer =
      std::is_same_v<std::decay_t<A>, const char*> || std::is_same_v<std::decay_t<A>, char*>;
  template <class A>
  static auto TextArgument(A value) {
    if constexpr (IsCharacterPointer<A>) {
      return std::string(value);
    } else {
      return value;
    }
  }
  template <class A>
  static std::string ArgumentTypeName() {
    if constexpr (std::is_same_v<A, std::string>) {
      return "std::string";
    } else {
      return DemangledName(typeid(A));
    }
  }
  static std::string DemangledName(const std::type_info& type);
  [[noreturn]] static void ThrowNoAwake(const TypeInfo& type, std::initializer_list<std::string> arguments);

  template <class A>
  static std::any ToAny(A value) {
    if constexpr (std::is_same_v<std::decay_t<A>, const char*> || std::is_same_v<std::decay_t<A>, char*>) {
      return std::string(value);
    } else {
      return std::any(std::move(value));
    }
  }



  template <class Interface>
  void RunPass(bool& running, Queue& queue, UnOrderMultiMap<const TypeInfo*, Interface*>& registry);
  template <class Interface>
  void RunAll(Component* component, UnOrderMultiMap<const TypeInfo*, Interface*>& registry);

  void RebuildSystems();
  void RebuildEvents();

  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const;
  };

  boost::unordered_flat_map<int64_t, Ref<Component>> allComponents;
  std::map<DLLType, Assembly> assemblies;
  boost::unordered_flat_map<std::string, std::vector<Ref<IEvent>>, StringHash, std::equal_to<>> allEvents;

  UnOrderMultiMap<const TypeInfo*, IAwakeSystem*> awakeSystems;
  UnOrderMultiMap<const TypeInfo*, IStartSystem*> startSystems;
  UnOrderMultiMap<const TypeInfo*, IDestroySystem*> destroySystems;
  UnOrderMultiMap<const TypeInfo*, ILoadSystem*> loadSystems;
  UnOrderMultiMap<const TypeInfo*, IUpdateSystem*> updateSystems;
  UnOrderMultiMap<const TypeInfo*, ILateUpdateSystem*> lateUpdateSystems;
  UnOrderMultiMap<const TypeInfo*, IChangeSystem*> changeSystems;
  // The system instances created by the last registration (the registries point into them).
  std::vector<Ref<Object>> systemInstances_;
  // Instances replaced by a registration made while a system ran; freed at the next frame.
  std::vector<Ref<Object>> retiredInstances_;
  int passDepth_ = 0;
  // Bumped by every rebuild, so a pass notices a registration made by one of its systems.
  uint64_t generation_ = 0;
  // Bumped by every registration of a component and every rebuild: a pass compares it once per
  // call to learn whether its queue may have grown or its system lists gone.
  uint64_t changes_ = 0;

  Queue starts;
  Queue updates;
  Queue lateUpdates;
  Queue loaders;
  // Set while the pass of that queue runs (the passes are not re-entrant).
  bool starting_ = false;
  bool updating_ = false;
  bool lateUpdating_ = false;
  bool loading_ = false;
};

}  // namespace OrvModel
