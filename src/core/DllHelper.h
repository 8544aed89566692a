#pragma once

#include "core/TypeInfo.h"

#include <vector>

namespace OrvModel {

// The type lists of the registered modules (Game::EventSystem()).
class DllHelper {
 public:
  // All types of all registered modules, module after module in kind order, each in declaration order.
  static std::vector<const TypeInfo*> GetRegisteredTypes();
  // The same, followed by the gameplay module's own types.
  static std::vector<const TypeInfo*> GetAllTypes();
};

}  // namespace OrvModel
