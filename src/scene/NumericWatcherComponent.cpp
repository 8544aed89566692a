#include "scene/NumericWatcherComponent.h"

#include "core/DllHelper.h"
#include "core/Exception.h"
#include "scene/NumericWatcherAttribute.h"

#include <utility>

namespace OrvModel {

void NumericWatcherComponent::Load() {
  // Built aside and swapped in at the end, so a failed load does not leave half a table.
  boost::unordered_flat_map<NumericType, std::vector<Ref<INumericWatcher>>> watchers;
  for (const TypeInfo* type : DllHelper::GetRegisteredTypes()) {
    for (const NumericWatcherAttribute* attribute : type->GetAttributes<NumericWatcherAttribute>()) {
      Ref<Object> instance = type->Create();
      Ref<INumericWatcher> watcher(dynamic_cast<INumericWatcher*>(instance.get()));
      if (!watcher) {
        throw InvalidOperationException("Unable to cast object of type '" + type->FullName() +
                                        "' to type 'OrvModel.INumericWatcher'.");
      }
      watchers[attribute->NumericType].push_back(std::move(watcher));
    }
  }
  allWatchers = std::move(watchers);
}

void NumericWatcherComponent::Run(NumericType numericType, int64_t id, int32_t value) {
  // Indexed and looked up afresh for each watcher: a watcher may reload the table while it runs.
  for (size_t i = 0;; ++i) {
    const auto it = allWatchers.find(numericType);
    if (it == allWatchers.end() || i >= it->second.size()) return;
    Ref<INumericWatcher> watcher = it->second[i];
    watcher->Run(id, value);
  }
}

}  // namespace OrvModel
