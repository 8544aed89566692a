#include "orv/Model.h"

#include "core/CoreTypes.h"
#include "core/EventSystem.h"
#include "core/Game.h"

namespace OrvModel {

Assembly CreateModelAssembly() {
  Assembly model("Model");
  model.Append(CoreTypes());
  return model;
}

void RegisterModel() { Game::EventSystem()->Add(DLLType::Model, CreateModelAssembly()); }

}  // namespace OrvModel
