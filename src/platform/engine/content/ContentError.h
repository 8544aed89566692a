#pragma once

#include <stdexcept>
#include <string>

namespace Engine {

// A content file (bundle, index, payload, resources folder, Version.txt) that cannot be read or
// written. The message names the file and the entry or JSON path at fault.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Engine
