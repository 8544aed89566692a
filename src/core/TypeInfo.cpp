/*
 * Keeps one descriptor per native type in a table keyed by type identity, and derives the dotted
 * and simple names from the demangled name. A lookup creates a missing descriptor without a
 * factory; Create works only once one has been set. Descriptors built from explicit names stay
 * outside the table.
 */
#include "core/TypeInfo.h"

#include "core/Exception.h"

#include <boost/core/demangle.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

namespace OrvModel {

namespace {

// Splits a demangled name at the namespace separators that stand outside template brackets.
std::vector<std::string> NameParts(const std::string& demangled) {
  std::vector<std::string> parts;
  std::string current;
  // Bracket depth keeps template arguments whole: A::B<C::D> splits into A and B<C::D>.
  int depth = 0;
  for (size_t i = 0; i < demangled.size(); ++i) {
    const char c = demangled[i];
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    if (depth == 0 && c == ':' && i + 1 < demangled.size() && demangled[i + 1] == ':') {
      parts.push_back(current);
      current.clear();
      ++i;
      continue;
    }
    current += c;
  }
  parts.push_back(current);
  return parts;
}

// Every native descriptor, keyed by identity. Main thread only, like the rest of the registry.
boost::unordered_flat_map<std::type_index, std::unique_ptr<TypeInfo>>& NativeTypes() {
  static boost::unordered_flat_map<std::type_index, std::unique_ptr<TypeInfo>> types;
  return types;
}

}  // namespace

std::string FullTypeName(const std::type_info& type) {
  const auto parts = NameParts(boost::core::demangle(type.name()));
  std::string full;
  for (const auto& part : parts) {
    // Dropped, so A::(anonymous namespace)::B becomes A.B; equal full names can therefore belong
    // to different types.
    if (part == "(anonymous namespace)") continue;
    if (!full.empty()) full += '.';
    full += part;
  }
  return full;
}

std::string SimpleTypeName(const std::type_info& type) {
  // NameParts pushes a last part even for an empty name, so back() has an element.
  return NameParts(boost::core::demangle(type.name())).back();
}

TypeInfo::TypeInfo(const std::type_info& type)
    : name_(SimpleTypeName(type)), fullName_(FullTypeName(type)), identity_(type) {}

TypeInfo::TypeInfo(std::string name, std::string fullName, Factory factory)
    : name_(std::move(name)),
      fullName_(std::move(fullName)),
      identity_(typeid(void)),
      factory_(std::move(factory)) {}

TypeInfo& TypeInfo::Registered(const std::type_info& type) {
  auto& types = NativeTypes();
  auto it = types.find(std::type_index(type));
  if (it == types.end()) {
    // The map moves its slots when it grows; the unique_ptr keeps each descriptor's address, which
    // callers hold as the type's handle, unchanged.
    it = types.emplace(std::type_index(type), std::unique_ptr<TypeInfo>(new TypeInfo(type))).first;
  }
  return *it->second;
}

const TypeInfo& TypeInfo::Of(const std::type_info& type) { return Registered(type); }

Ref<Object> TypeInfo::Create() const {
  if (!factory_) throw Exception("type cannot be created with a default constructor: " + fullName_);
  return factory_();
}

}  // namespace OrvModel
