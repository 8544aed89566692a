#pragma once

#include "config/GlobalProto.h"
#include "core/Component.h"
#include "core/SystemKinds.h"

namespace OrvModel {

// Holds the global configuration for everyone who needs a server address.
class GlobalConfigComponent : public Component {
 public:
  // The one instance (set when it wakes); null before.
  static GlobalConfigComponent* Instance;

  // The global configuration read at start-up.
  OrvModel::GlobalProto GlobalProto;
};

// Sets Instance, then reads GlobalProto from the built-in global configuration "KV".
class GlobalConfigComponentAwakeSystem : public AwakeSystem<GlobalConfigComponent> {
 public:
  void Awake(GlobalConfigComponent* self) override;
};

}  // namespace OrvModel
