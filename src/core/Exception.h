#pragma once

#include <boost/stacktrace/stacktrace.hpp>

#include <exception>
#include <stdexcept>
#include <string>

namespace OrvModel {

// Base of every failure raised by Orv: a message, an optional inner cause and the stack trace
// captured where it was constructed. FullText() is what Log::Error writes for it.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message, std::exception_ptr inner = nullptr);

  const char* what() const noexcept override { return message_.c_str(); }
  // The message as given.
  const std::string& Message() const { return message_; }
  // The cause this failure wraps, or null.
  const std::exception_ptr& InnerException() const { return inner_; }
  // The stack trace captured at construction.
  const boost::stacktrace::stacktrace& StackTrace() const { return trace_; }

  // Type name, message, stack trace, then the inner cause's full text.
  std::string FullText() const;

 protected:
  struct NoTrace {};
  // A failure that captures no stack trace (raised for outside input, where a trace says nothing).
  Exception(std::string message, NoTrace);

 private:
  std::string message_;
  std::exception_ptr inner_;
  boost::stacktrace::stacktrace trace_;
};

// An argument had a value the operation cannot use.
class ArgumentException : public Exception {
 public:
  using Exception::Exception;
};

// A key that must be present was absent, or one that must be absent was present.
class KeyNotFoundException : public Exception {
 public:
  using Exception::Exception;
};

// An operation was called in a state or form that it does not support ("not implemented").
class NotImplementedException : public Exception {
 public:
  NotImplementedException() : Exception("The method or operation is not implemented.") {}
  using Exception::Exception;
};

// The object is not in a state where the operation is valid.
class InvalidOperationException : public Exception {
 public:
  using Exception::Exception;
};

// Input from outside (a packet, a message, a file, a server's reply) was refused: malformed,
// out of bounds or not what the protocol allows. Carries no stack trace, since the fault is in
// the bytes and not in the code; log it with Log::BadInput(source, e.what()).
class BadInputException : public Exception {
 public:
  explicit BadInputException(std::string message) : Exception(std::move(message), NoTrace{}) {}
};

// The full text of any exception: for Orv's own, FullText(); otherwise type name and message.
std::string ExceptionFullText(const std::exception& e);
// The full text of a captured exception; "unknown exception" for a non-standard one.
std::string ExceptionFullText(const std::exception_ptr& e);

}  // namespace OrvModel
