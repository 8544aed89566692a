#pragma once

#include "core/Exception.h"

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace OrvModel {

// Socket failures in the Windows Sockets numbering that every transport reports (10061 connection
// refused, 10060 timed out, 10054 reset, ...), whatever the platform's own codes are. One table
// maps the operating system's errno values and the resolver's codes; -1 is anything unmapped.
struct SocketError {
  // Unspecified failure (also every code the table does not know).
  static constexpr int32_t Unspecified = -1;
  // The peer closed the connection (reported when a read yields no bytes).
  static constexpr int32_t NetworkReset = 10052;
  // No buffer space: also what a channel reports when its send buffer passes its limit.
  static constexpr int32_t NoBufferSpace = 10055;
  // The operation was cancelled (the socket was closed under it).
  static constexpr int32_t OperationAborted = 995;

  // The Windows Sockets number of a failure reported by Asio; 0 for success.
  static int32_t FromErrorCode(const boost::system::error_code& error);
  // The Windows Sockets number of an errno value; -1 when unmapped.
  static int32_t FromErrno(int error);
  // The symbolic name of a Windows Sockets number ("ConnectionRefused"); "SocketError" for -1
  // and any number the table does not hold.
  static std::string_view Name(int32_t number);
};

// A socket operation failed: carries the Windows Sockets number and its symbolic name. The
// message is the name followed by the system's own text.
class SocketException : public Exception {
 public:
  SocketException(int32_t errorCode, std::string message);
  explicit SocketException(const boost::system::error_code& error);

  // The Windows Sockets number.
  int32_t ErrorCode() const { return errorCode_; }
  // Its symbolic name ("ConnectionRefused").
  std::string_view SocketErrorCode() const { return SocketError::Name(errorCode_); }

 private:
  int32_t errorCode_;
};

}  // namespace OrvModel
