/*
 * Translates errno values and Boost.Asio error codes into Windows Sockets numbers and those
 * numbers into names, all through one constant table. An error code is first sorted by its
 * category: system and generic values go through the errno lookup, while resolver errors are
 * matched directly. The exception built from an error code uses both directions, number first,
 * then name, to compose its message. Nothing here changes state, so calls may come in any order.
 */
#include "net/transport/SocketError.h"

#include <boost/asio/error.hpp>

#include <array>
#include <cerrno>

namespace OrvModel {

namespace {

struct Entry {
  int errnoValue;  // 0: no errno maps here (reached through another category only)
  int32_t number;
  // Views a string literal, so the result of Name stays valid for the whole run.
  std::string_view name;
};

// errno value, Windows Sockets number, symbolic name. The single place where platform codes
// become the numbers the session layer compares against.
constexpr std::array kTable{
    Entry{EINTR, 10004, "Interrupted"},
    Entry{EACCES, 10013, "AccessDenied"},
    Entry{EFAULT, 10014, "Fault"},
    Entry{EINVAL, 10022, "InvalidArgument"},
    Entry{EMFILE, 10024, "TooManyOpenSockets"},
    Entry{EAGAIN, 10035, "WouldBlock"},
    Entry{EINPROGRESS, 10036, "InProgress"},
    Entry{EALREADY, 10037, "AlreadyInProgress"},
    Entry{ENOTSOCK, 10038, "NotSocket"},
    Entry{EDESTADDRREQ, 10039, "DestinationAddressRequired"},
    Entry{EMSGSIZE, 10040, "MessageSize"},
    Entry{EPROTOTYPE, 10041, "ProtocolType"},
    Entry{ENOPROTOOPT, 10042, "ProtocolOption"},
    Entry{EPROTONOSUPPORT, 10043, "ProtocolNotSupported"},
    Entry{ESOCKTNOSUPPORT, 10044, "SocketNotSupported"},
    Entry{EOPNOTSUPP, 10045, "OperationNotSupported"},
    Entry{EPFNOSUPPORT, 10046, "ProtocolFamilyNotSupported"},
    Entry{EAFNOSUPPORT, 10047, "AddressFamilyNotSupported"},
    Entry{EADDRINUSE, 10048, "AddressAlreadyInUse"},
    Entry{EADDRNOTAVAIL, 10049, "AddressNotAvailable"},
    Entry{ENETDOWN, 10050, "NetworkDown"},
    Entry{ENETUNREACH, 10051, "NetworkUnreachable"},
    Entry{ENETRESET, 10052, "NetworkReset"},
    Entry{ECONNABORTED, 10053, "ConnectionAborted"},
    Entry{ECONNRESET, 10054, "ConnectionReset"},
    Entry{EPIPE, 10054, "ConnectionReset"},  // writing to a connection the peer reset
    Entry{ENOBUFS, 10055, "NoBufferSpaceAvailable"},
    Entry{EISCONN, 10056, "IsConnected"},
    Entry{ENOTCONN, 10057, "NotConnected"},
    Entry{ESHUTDOWN, 10058, "Shutdown"},
    Entry{ETIMEDOUT, 10060, "TimedOut"},
    Entry{ECONNREFUSED, 10061, "ConnectionRefused"},
    Entry{EHOSTDOWN, 10064, "HostDown"},
    Entry{EHOSTUNREACH, 10065, "HostUnreachable"},
    Entry{ECANCELED, 995, "OperationAborted"},
    Entry{0, 997, "IOPending"},
    Entry{0, 11001, "HostNotFound"},
    Entry{0, 11002, "TryAgain"},
    Entry{0, 11003, "NoRecovery"},
    Entry{0, 11004, "NoData"},
    Entry{0, 10109, "TypeNotFound"},
};

}  // namespace

// Scans the table from the top and returns the first match. Zero is turned away first because the
// rows without an errno hold 0 and would otherwise match it, giving 997.
int32_t SocketError::FromErrno(int error) {
  if (error == 0) return Unspecified;
  if (error == EWOULDBLOCK) error = EAGAIN;  // the same value on Linux, not everywhere
  for (const Entry& entry : kTable) {
    if (entry.errnoValue == error) return entry.number;
  }
  return Unspecified;
}

int32_t SocketError::FromErrorCode(const boost::system::error_code& error) {
  namespace ae = boost::asio::error;
  // Success is 0 here, whereas FromErrno(0) gives Unspecified.
  if (!error) return 0;
  const auto& category = error.category();
  if (category == boost::system::system_category() || category == boost::system::generic_category()) {
    return FromErrno(error.value());
  }
  // Resolver values are numbered separately from errno, so they must not reach FromErrno, where an
  // equal value could match an unrelated row.
  if (category == ae::get_netdb_category()) {
    switch (error.value()) {
      case ae::host_not_found: return 11001;
      case ae::host_not_found_try_again: return 11002;
      case ae::no_recovery: return 11003;
      case ae::no_data: return 11004;
      default: return Unspecified;
    }
  }
  if (category == ae::get_addrinfo_category()) {
    if (error == ae::service_not_found) return 10109;
    if (error == ae::socket_type_not_supported) return 10044;
    return Unspecified;
  }
  // Asio's own conditions, such as end of file, belong to another category and end here.
  return Unspecified;
}

// Two rows share 10054, but both carry the same name, so the first match suffices.
std::string_view SocketError::Name(int32_t number) {
  for (const Entry& entry : kTable) {
    if (entry.number == number) return entry.name;
  }
  if (number == 0) return "Success";
  return "SocketError";
}

SocketException::SocketException(int32_t errorCode, std::string message)
    : Exception(std::move(message)), errorCode_(errorCode) {}

// For ECONNREFUSED the code is 10061 and the message starts with "ConnectionRefused: ", followed
// by the category's own text.
SocketException::SocketException(const boost::system::error_code& error)
    : SocketException(SocketError::FromErrorCode(error),
                      std::string(SocketError::Name(SocketError::FromErrorCode(error))) + ": " + error.message()) {}

}  // namespace OrvModel
