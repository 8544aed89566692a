/*
 * Looks up the root scene's form manager anew on each call, so callers reach the new manager after
 * ClearUI has swapped it. Manager throws when the scene has none, and the AddUI, RemoveUI and
 * GetUI templates turn that into a log entry. The tip popup is held here, not in the manager, so
 * ClearUI does not release it.
 */
#include "ui/SUIManager.h"

#include "platform/xui/Package.h"
#include "platform/xui/TextField.h"
#include "platform/xui/UIRoot.h"

namespace OrvModel {

std::shared_ptr<XUI::UIComponent> SUIManager::tip;

UIManagerComponent& SUIManager::Manager() {
  auto* manager = Game::Scene()->GetComponent<UIManagerComponent>();
  if (manager == nullptr) throw InvalidOperationException("the root scene has no UIManagerComponent");
  return *manager;
}

void SUIManager::ClearUI() {
  Game::Scene()->RemoveComponent<UIManagerComponent>();
  Game::Scene()->AddComponent<UIManagerComponent>();
}

void SUIManager::Tip(const std::string& content) {
  // A popup disposed by someone else (the root was reset) is made again.
  if (!tip || tip->isDisposed()) {
    auto created = XUI::Package::CreateObject("Common", "Tip");
    tip = created ? created->asCom() : nullptr;
    if (!tip) {
      Log::Error("SUIManager.Tip: the package \"Common\" has no component \"Tip\"; not shown: " + content);
      return;
    }
  }
  if (auto child = tip->GetChild("textContent")) {
    if (auto field = child->asTextField()) field->SetText(content);
  }
  XUI::UIRoot::Instance()->ShowPopup(tip);
  tip->Center();
}

}  // namespace OrvModel
