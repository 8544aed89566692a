/*
 * Runs the framework from the engine's callbacks: start-up, the hooks and systems of each frame,
 * and the tear-down at quit.
 */
#include "core/Init.h"

#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Hotfix.h"
#include "platform/engine/loop/Application.h"
#include "platform/engine/scene/SceneObject.h"

namespace OrvModel {

void Init::Awake() { Engine::Application::SetTargetFrameRate(60); }

void Init::Start() {
  contex.Install();
  if (sceneObject() != nullptr) sceneObject()->DontDestroyOnLoad();
  if (StartUp) StartUp();
}

void Init::Update() {
  contex.Update();
  // Tested anew each frame, so a hook set later is picked up.
  if (Game::Hotfix()->Update) Game::Hotfix()->Update();
  Game::EventSystem()->Update();
}

void Init::LateUpdate() {
  if (Game::Hotfix()->LateUpdate) Game::Hotfix()->LateUpdate();
  Game::EventSystem()->LateUpdate();
}

void Init::OnApplicationQuit() {
  // The hook must run first, while the scene and event system still exist.
  if (Game::Hotfix()->OnQuit) Game::Hotfix()->OnQuit();
  Game::Close();
}

}  // namespace OrvModel
