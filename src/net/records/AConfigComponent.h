#pragma once

#include "core/Component.h"
#include "core/IComponentSerialize.h"

namespace OrvModel {

// Base of the server configuration records. Its kinds are persisted as children of their
// entity (ISerializeToEntity), and derived fields are computed by EndInit after reading.
class AConfigComponent : public Component, public ISerializeToEntity {
 protected:
  // Only the concrete records are created.
  AConfigComponent() = default;
};

}  // namespace OrvModel
