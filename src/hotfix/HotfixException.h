#pragma once

#include "core/Exception.h"

namespace OrvModel {

// A failure inside the gameplay module: a Lua error (with file, line, the source line and the
// module's traceback), an exhausted memory or instruction limit, or a missing type or method.
class HotfixException : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace OrvModel
