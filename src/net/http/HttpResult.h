#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>

namespace OrvModel {

// The reply envelope of the game's web services, read from JSON by member name.
template <class T>
struct HttpResult {
  // Result code of the server.
  int32_t code = 0;
  // Success flag of the server.
  bool status = false;
  // Message; empty in a new record.
  std::string msg;
  // The payload.
  T data{};

  BOOST_DESCRIBE_CLASS(HttpResult, (), (code, status, msg, data), (), ())
};

}  // namespace OrvModel
