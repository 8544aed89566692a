/*
 * Builds the errors for argument values that a node field cannot take. The templates in the header
 * detect the mismatch and call these functions, which always throw; the templates rely on that
 * when they go on to use a pointer they have just tested.
 */
#include "behavior/NodeFieldSetter.h"

#include "core/TypeInfo.h"

namespace OrvModel::Detail {

namespace {

// An empty std::any is worded separately because its type would be reported as void.
std::string StoredTypeName(const std::any& value) {
  if (!value.has_value()) return "nothing";
  return PlainValueTypeName(value.type());
}

}  // namespace

void ThrowFieldValue(std::string_view field, const ValueType& fieldType, const std::any& value) {
  throw ArgumentException("field " + std::string(field) + " of type " + fieldType.Name() + " cannot hold a value of type " +
                          StoredTypeName(value));
}

void ThrowEnumText(std::string_view field, const ValueType& fieldType, const std::string& text) {
  throw ArgumentException("field " + std::string(field) + ": \"" + text + "\" is neither a member of " +
                          fieldType.Name() + " (exact case) nor a number");
}

void ThrowArrayElement(std::string_view field, const ValueType& fieldType, size_t index,
                       const Engine::EngineObject& element) {
  // The index counts from zero, and typeid on the reference gives the element's actual class, not
  // EngineObject.
  throw ArgumentException("field " + std::string(field) + " of type " + fieldType.Name() + ": element " +
                          std::to_string(index) + " (\"" + element.Name() + "\") is a " +
                          FullTypeName(typeid(element)));
}

}  // namespace OrvModel::Detail
