#include "core/FrameLoop.h"

#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Hotfix.h"
#include "platform/engine/loop/Application.h"

namespace OrvModel {

void FrameLoop::Awake() { Engine::Application::SetTargetFrameRate(60); }

void FrameLoop::Start() { contex.Install(); }

void FrameLoop::Update() {
  contex.Update();
  if (Game::Hotfix()->Update) Game::Hotfix()->Update();
  Game::EventSystem()->Update();
}

void FrameLoop::LateUpdate() {
  if (Game::Hotfix()->LateUpdate) Game::Hotfix()->LateUpdate();
  Game::EventSystem()->LateUpdate();
}

void FrameLoop::OnApplicationQuit() {
  if (Game::Hotfix()->OnQuit) Game::Hotfix()->OnQuit();
  Game::Close();
}

}  // namespace OrvModel
