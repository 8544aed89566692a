#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "scene/INumericWatcher.h"
#include "scene/NumericType.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <vector>

namespace OrvModel {

// The watchers of the registered modules per numeric attribute (classes marked with
// NumericWatcherAttribute), run when an attribute's final value changes. Lives on the root
// scene; rebuilt when it wakes and on every load pass. Main thread only.
class NumericWatcherComponent : public Component {
 public:
  // Rebuilds allWatchers from the registered types: one new instance per NumericWatcherAttribute,
  // appended to the list of its attribute in type order. A marked type that is not an
  // INumericWatcher fails the load with InvalidOperationException and leaves allWatchers as it was.
  void Load();
  // Calls Run(id, value) on every watcher of numericType in registration order; nothing when
  // there is none. A watcher's failure stops the remaining ones and propagates.
  void Run(NumericType numericType, int64_t id, int32_t value);

  // Watchers per numeric attribute, in registration order.
  boost::unordered_flat_map<NumericType, std::vector<Ref<INumericWatcher>>> allWatchers;
};

// Loads the watchers when the component wakes.
class NumericWatcherComponentAwakeSystem : public AwakeSystem<NumericWatcherComponent> {
 public:
  void Awake(NumericWatcherComponent* self) override { self->Load(); }
};

// Reloads the watchers on every load pass (after a module registration).
class NumericWatcherComponentLoadSystem : public LoadSystem<NumericWatcherComponent> {
 public:
  void Load(NumericWatcherComponent* self) override { self->Load(); }
};

}  // namespace OrvModel
