#pragma once

#include "config/ACategory.h"
#include "config/IConfig.h"
#include "core/Component.h"
#include "core/Object.h"
#include "core/SystemKinds.h"
#include "core/TypeInfo.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <vector>

namespace OrvModel {

// Every configuration table in memory, looked up by record type. Tables are read from
// "config.bndl", which must be loaded in the bundle manager while Load runs. Main thread only.
class ConfigComponent : public Component {
 public:
  // Empties the tables, then creates and reads every registered type marked with
  // ConfigAttribute, in registration order. A failure stops the load; tables read before it stay.
  void Load();

  // The first record of the table of `type`; fails when there is no such table or it is empty.
  Ref<IConfig> GetOne(const TypeInfo& type) const;
  // The record with that id, or null when the table has no such id; fails when there is no table.
  Ref<IConfig> Get(const TypeInfo& type, int32_t id) const;
  // The record, or null when either the table or the id is unknown.
  Ref<IConfig> TryGet(const TypeInfo& type, int32_t id) const;
  // Every record of the table, in line order (a new array each call); fails when there is no table.
  std::vector<Ref<IConfig>> GetAll(const TypeInfo& type) const;
  // The table of `type`, or null.
  ACategory<>* GetCategory(const TypeInfo& type) const;

  // Drops the tables. Disposing twice does nothing.
  void Dispose() override;

  // Record type to its table.
  boost::unordered_flat_map<const TypeInfo*, Ref<ACategory<>>> allConfig;

 private:
  // The table of `type`; throws "ConfigComponent not found key: " + its full name when absent.
  ACategory<>& Category(const TypeInfo& type) const;
};

// Reads every table when the component wakes.
class ConfigComponentAwakeSystem : public AwakeSystem<ConfigComponent> {
 public:
  void Awake(ConfigComponent* self) override { self->Load(); }
};

// Reads every table again on every load pass.
class ConfigComponentLoadSystem : public LoadSystem<ConfigComponent> {
 public:
  void Load(ConfigComponent* self) override { self->Load(); }
};

}  // namespace OrvModel
