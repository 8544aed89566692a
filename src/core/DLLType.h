#pragma once

#include <cstdint>

namespace OrvModel {

// Kind of module whose types are registered with the event system.
enum class DLLType : int32_t {
  Model = 0,   // the runtime itself
  Hotfix = 1,  // the gameplay module
  Editor = 2,
};

}  // namespace OrvModel
