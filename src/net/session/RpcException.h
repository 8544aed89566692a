#pragma once

#include "core/Exception.h"

#include <cstdint>
#include <string>

namespace OrvModel {

// The failure inside a failed call: the response's error code and message.
// Text: "Error: {error} Message: {message}".
class RpcException : public Exception {
 public:
  RpcException(int32_t error, const std::string& message, std::exception_ptr inner = nullptr)
      : Exception("Error: " + std::to_string(error) + " Message: " + message, std::move(inner)), Error(error) {}

  int32_t Error;
};

}  // namespace OrvModel
