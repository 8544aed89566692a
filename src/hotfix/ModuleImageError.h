#pragma once

#include "core/Exception.h"

namespace OrvModel {

// A module image, its symbols or its signature could not be accepted; the message names the
// source and the reason.
class ModuleImageError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace OrvModel
