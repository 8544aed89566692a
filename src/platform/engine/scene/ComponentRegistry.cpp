/*
 * Keeps one process-wide table from type name to factory: Register() wraps a typed field reader in
 * a factory and stores it through Add(), and Create() looks the name up and runs it.
 */
#include "platform/engine/scene/ComponentRegistry.h"

#include <map>
#include <stdexcept>

namespace Engine {

namespace {

// std::less<> lets find() take a string_view without building a std::string.
std::map<std::string, ComponentRegistry::Factory, std::less<>>& Factories() {
  static std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
  return factories;
}

}  // namespace

void ComponentRegistry::Add(std::string typeName, Factory factory) { Factories()[std::move(typeName)] = std::move(factory); }

bool ComponentRegistry::IsRegistered(std::string_view typeName) { return Factories().find(typeName) != Factories().end(); }

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName, const boost::json::object& fields,
                                                     const AssetResolver& resolve) {
  auto it = Factories().find(typeName);
  if (it == Factories().end()) throw std::runtime_error("unknown component type " + std::string(typeName));
  return it->second(fields, resolve);
}

}  // namespace Engine
