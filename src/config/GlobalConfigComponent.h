#pragma once

#include "config/GlobalProto.h"
#include "core/Component.h"

namespace OrvModel {

// Holds the global configuration for everyone who needs a server address.
class GlobalConfigComponent : public Component {
 public:
  // The one instance (set when it wakes); null before.
  static GlobalConfigComponent* Instance;

  // The global configuration read at start-up.
  OrvModel::GlobalProto GlobalProto;
};

}  // namespace OrvModel
