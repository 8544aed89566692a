/*
 * Makes the six bridge behaviours available to the engine, either by registering them for
 * templates or by creating their objects directly. The two lists name the same six types, so a new
 * bridge needs a line in both.
 */
#include "bridges/BridgeTypes.h"

#include "bridges/adController.h"
#include "bridges/exitController.h"
#include "bridges/loginController.h"
#include "bridges/moregameController.h"
#include "bridges/rateController.h"
#include "bridges/umengController.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"

namespace OrvModel {

namespace {

template <class T>
void Create() {
  // The object's name doubles as its message address: an answer to "adController" reaches this
  // object only while EngineTypeName keeps that spelling.
  Engine::SceneObject::Create(T::EngineTypeName)->template AddComponent<T>();
}

}  // namespace

void RegisterBridgeEngineComponents() {
  Engine::ComponentRegistry::Register<adController>(nullptr);
  Engine::ComponentRegistry::Register<umengController>(nullptr);
  Engine::ComponentRegistry::Register<exitController>(nullptr);
  Engine::ComponentRegistry::Register<loginController>(nullptr);
  Engine::ComponentRegistry::Register<rateController>(nullptr);
  Engine::ComponentRegistry::Register<moregameController>(nullptr);
}

void CreateBridgeObjects() {
  Create<adController>();
  Create<umengController>();
  Create<exitController>();
  Create<loginController>();
  Create<rateController>();
  Create<moregameController>();
}

}  // namespace OrvModel
