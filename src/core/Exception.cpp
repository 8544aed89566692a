/*
 * Builds exceptions with or without a stack trace and renders them as text, following inner causes
 * recursively.
 */
#include "core/Exception.h"

#include "core/TypeInfo.h"

#include <sstream>

namespace OrvModel {

// The trace skips the innermost frame and holds at most 64.
Exception::Exception(std::string message, std::exception_ptr inner)
    : message_(std::move(message)), inner_(std::move(inner)), trace_(1, 64) {}

Exception::Exception(std::string message, NoTrace) : message_(std::move(message)), trace_(0, 0) {}

std::string Exception::FullText() const {
  std::ostringstream text;
  text << FullTypeName(typeid(*this)) << ": " << message_ << '\n' << trace_;
  if (inner_) text << " ---> " << ExceptionFullText(inner_);
  return text.str();
}

std::string ExceptionFullText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->FullText();
  return FullTypeName(typeid(e)) + ": " + e.what();
}

// A captured exception can only be examined by rethrowing and catching it; null is handled first,
// since rethrowing null is undefined.
std::string ExceptionFullText(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ExceptionFullText(ex);
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace OrvModel
