/*
 * Joins the type lists of the subsystems into one assembly and hands it to the event system.
 * Start-up calls RegisterModel in step 3, before it adds the first component to the root scene, so
 * the types and event handlers are registered by then.
 */
#include "orv/Model.h"

#include "behavior/BehaviorTreeConfig.h"
#include "behavior/BehaviorTypes.h"
#include "bridges/BridgeTypes.h"
#include "content/ContentTypes.h"
#include "content/LoadingEvents.h"
#include "config/ConfigTypes.h"
#include "content/UpdaterTypes.h"
#include "core/CoreTypes.h"
#include "net/records/NetConfigTypes.h"
#include "net/message/NetMessageTypes.h"
#include "net/session/NetSessionTypes.h"
#include "core/EventAttribute.h"
#include "platform/engine/media/Animator.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/scene/Camera.h"
#include "scene/SceneTypes.h"
#include "ui/UITypes.h"
#include "core/EventSystem.h"
#include "core/Game.h"

namespace OrvModel {

Assembly CreateModelAssembly() {
  Assembly model("Model");
  model.Append(CoreTypes());
  model.Append(ContentResourceTypes());
  model.Append(ContentUpdaterTypes());
  model.Append(ConfigTypes());
  model.Append(SceneNumericTypes());
  model.Append(SceneComponentTypes());
  model.Append(NetMessageTypes());
  model.Append(NetSessionTypes());
  model.Append(NetConfigTypes());
  model.Append(BehaviorTypes());
  // The UI subsystem brings the "LoadingBegin" handler, which opens the update form.
  model.Append(UITypes());
  // Registered singly, under the event name "LoadingFinish", rather than through one of the
  // subsystem lists above.
  model.Register<LoadingFinishEvent_RemoveLoadingUI>(EventAttribute("LoadingFinish"));
  return model;
}

// Covers the content, behavior and bridge groups too, besides audio, animator and camera.
void RegisterEngineComponents() {
  Engine::RegisterAudioComponents();
  Engine::RegisterAnimatorComponents();
  RegisterContentEngineComponents();
  Engine::RegisterCameraComponents();
  RegisterBehaviorEngineComponents();
  RegisterBridgeEngineComponents();
}

void RegisterModel() {
  RegisterEngineComponents();
  // The assembly is built anew on each call; no copy is kept here.
  Game::EventSystem()->Add(DLLType::Model, CreateModelAssembly());
}

}  // namespace OrvModel
