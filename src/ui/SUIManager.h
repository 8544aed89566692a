#pragma once

#include "core/Exception.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/TypeInfo.h"
#include "platform/xui/UIComponent.h"
#include "ui/UIManagerComponent.h"

#include <exception>
#include <memory>
#include <string>

namespace OrvModel {

// Shows, finds, closes and resets forms by class through the root scene's form manager, and
// shows a one-line tip popup. AddUI, RemoveUI and GetUI log any exception (its full text) and
// return nothing; ClearUI is not guarded. Main thread only.
class SUIManager {
 public:
  // Shows the form of class T; the form, or null.
  template <class T>
  static Ref<T> AddUI() {
    try {
      Ref<BaseUIForms> form = Manager().ShowUIForms(TypeInfo::Of<T>());
      return Ref<T>(dynamic_cast<T*>(form.get()));
    } catch (...) {
      Log::Error(std::current_exception());
      return nullptr;
    }
  }
  // Closes the form of class T.
  template <class T>
  static void RemoveUI() {
    try {
      Manager().CloseUIForms(TypeInfo::Of<T>());
    } catch (...) {
      Log::Error(std::current_exception());
    }
  }
  // The shown form of class T (not stack forms), or null.
  template <class T>
  static Ref<T> GetUI() {
    try {
      return Manager().GetUI<T>();
    } catch (...) {
      Log::Error(std::current_exception());
      return nullptr;
    }
  }
  // Removes the form manager from the root scene (releasing every form) and adds a new one.
  static void ClearUI();
  // Shows `content` in the tip popup (component "Tip" of package "Common", child "textContent"),
  // made on first use and reused, centred on screen.
  static void Tip(const std::string& content);

  // The tip popup, kept for the life of the process once made.
  static std::shared_ptr<XUI::UIComponent> tip;

 private:
  static UIManagerComponent& Manager();
};

}  // namespace OrvModel
