#pragma once

namespace OrvModel {

// Hooks a document writer and reader call around (de)serialising a component.
class IComponentSerialize {
 public:
  virtual ~IComponentSerialize() = default;
  // Called before the component is written.
  virtual void BeginSerialize() = 0;
  // Called after the component was read.
  virtual void EndDeSerialize() = 0;
};

// Marker: a child component of this type is persisted with its entity (Entity::components).
class ISerializeToEntity {
 public:
  virtual ~ISerializeToEntity() = default;
};

}  // namespace OrvModel
