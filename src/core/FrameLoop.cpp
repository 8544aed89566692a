/*
 * Forwards engine callbacks to the main-thread context, the hotfix hooks and the event system.
 */
#include "core/FrameLoop.h"

#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Hotfix.h"
#include "platform/engine/loop/Application.h"

namespace OrvModel {

void FrameLoop::Awake() { Engine::Application::SetTargetFrameRate(60); }

void FrameLoop::Start() { contex.Install(); }

void FrameLoop::Update() {
  // Drained first, so its work is done before this frame's hook and systems run.
  contex.Update();
  if (const Action& hook = Game::Hotfix()->Update) hook();
  Game::EventSystem()->Update();
}

void FrameLoop::LateUpdate() {
  if (const Action& hook = Game::Hotfix()->LateUpdate) hook();
  Game::EventSystem()->LateUpdate();
}

void FrameLoop::OnApplicationQuit() {
  // An exception from the hook would skip Close.
  if (const Action& hook = Game::Hotfix()->OnQuit) hook();
  Game::Close();
}

}  // namespace OrvModel
