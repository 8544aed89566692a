#pragma once

#include "core/Exception.h"

#include <exception>
#include <string>

namespace OrvModel {

// A key-value text table could not be read (missing asset, unreadable text, repeated key).
class JsonAnlysisException : public Exception {
 public:
  JsonAnlysisException() : Exception("Exception of type 'OrvModel.JsonAnlysisException' was thrown.") {}
  // `inner` is the failure that made the table unreadable, if any.
  explicit JsonAnlysisException(std::string message, std::exception_ptr inner = nullptr)
      : Exception(std::move(message), std::move(inner)) {}
};

}  // namespace OrvModel
