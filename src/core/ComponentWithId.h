#pragma once

#include "core/Component.h"

namespace OrvModel {

// A component with a persistent Id (the document id when it is persisted).
class ComponentWithId : public Component {
 public:
  // Id equals the new instance id.
  ComponentWithId() : Id(InstanceId()) {}
  // Id is the given value; the instance id is generated anyway.
  explicit ComponentWithId(int64_t id) : Id(id) {}

  // Persistent identity; written as the document id, left out when 0.
  int64_t Id;
};

}  // namespace OrvModel
