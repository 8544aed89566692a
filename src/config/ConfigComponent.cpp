/*
 * Builds the configuration tables from the registered types and answers lookups by record type.
 * Load fills allConfig; GetOne, Get and GetAll go through Category, which throws for an unknown
 * type, while TryGet uses GetCategory and returns null.
 */
#include "config/ConfigComponent.h"

#include "config/ConfigAttribute.h"
#include "core/DllHelper.h"
#include "core/Exception.h"

namespace OrvModel {

void ConfigComponent::Load() {
  allConfig.clear();
  for (const TypeInfo* type : DllHelper::GetRegisteredTypes()) {
    if (!type->HasAttribute<ConfigAttribute>()) continue;
    Ref<Object> created = type->Create();
    Ref<ACategory<>> category(dynamic_cast<ACategory<>*>(created.get()));
    // A type can carry the attribute without being a table; the failed cast stops the load here.
    if (!category) throw Exception("class: " + type->Name() + " not inherit from ACategory");
    category->BeginInit();
    category->EndInit();
    // The key is the record type, not the table class, so a second table for the same record type
    // replaces the first.
    allConfig.insert_or_assign(&category->ConfigType(), std::move(category));
  }
}

ACategory<>& ConfigComponent::Category(const TypeInfo& type) const {
  ACategory<>* category = GetCategory(type);
  if (category == nullptr) throw KeyNotFoundException("ConfigComponent not found key: " + type.FullName());
  return *category;
}

Ref<IConfig> ConfigComponent::GetOne(const TypeInfo& type) const { return Category(type).GetOne(); }

Ref<IConfig> ConfigComponent::Get(const TypeInfo& type, int32_t id) const { return Category(type).TryGet(id); }

Ref<IConfig> ConfigComponent::TryGet(const TypeInfo& type, int32_t id) const {
  const ACategory<>* category = GetCategory(type);
  return category == nullptr ? nullptr : category->TryGet(id);
}

std::vector<Ref<IConfig>> ConfigComponent::GetAll(const TypeInfo& type) const { return Category(type).GetAll(); }

ACategory<>* ConfigComponent::GetCategory(const TypeInfo& type) const {
  const auto found = allConfig.find(&type);
  return found == allConfig.end() ? nullptr : found->second.get();
}

void ConfigComponent::Dispose() {
  // The flag is tested first so that a second call does not reach the base Dispose again.
  if (IsDisposed()) return;
  allConfig.clear();
  Component::Dispose();
}

}  // namespace OrvModel
