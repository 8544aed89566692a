#pragma once

namespace Engine {
class SceneObject;
}

namespace OrvModel {

// Registers the bridge behaviours with the engine's component registry, so that start-scene
// templates can carry them ("adController", "umengController", "exitController",
// "loginController", "rateController", "moregameController").
void RegisterBridgeEngineComponents();

// Creates the start scene's bridge objects: one root object per bridge, named after it (the name
// native callbacks are sent to), each carrying its behaviour.
void CreateBridgeObjects();

}  // namespace OrvModel
