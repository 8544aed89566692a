#pragma once

#include "core/CancellationToken.h"
#include "core/Object.h"
#include "core/Task.h"
#include "core/TypeInfo.h"
#include "net/message/IMessage.h"
#include "platform/xui/Button.h"
#include "platform/xui/UIComponent.h"
#include "platform/xui/UIObject.h"
#include "ui/ExWindow.h"
#include "ui/UIFormsType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace OrvModel {

// The base of every form: one screen, dialog or overlay built from a UI package. Reads its
// class's descriptor (SUIInfoAttribute), builds its UI object on every show (Awake), puts it on
// screen and takes it off again, finds named children, wires buttons and makes guarded calls to
// the game server. The form manager creates, shows and hides forms. Main thread only.
class BaseUIForms : public Object {
 public:
  BaseUIForms();
  ~BaseUIForms() override;

  // Reads the descriptor registered for `type` (the form's own concrete class; a C++ base
  // constructor cannot see it, so whoever creates a form calls this right after construction).
  // Without one, logs "the ui have not set SUIInfoAttribute, type: <full name>" and keeps the
  // defaults.
  void ReadDescriptor(const TypeInfo& type);
  // Creates a form of class T and reads its descriptor.
  template <class T>
  static Ref<T> Create() {
    Ref<T> form = MakeRef<T>();
    form->ReadDescriptor(TypeInfo::Of<T>());
    return form;
  }

  // Builds the UI object (every show): loads the package (built in for "Resources/..." names,
  // then by the short name; otherwise through the UI bundle), creates the component, sizes it to
  // the root's width and 0.92 of its height, sets its sorting order, calls InitUI and, for type
  // Window, wraps it in an ExWindow. A UI object (or window) built by an earlier Awake that is
  // still alive is replaced in place and disposed, so showing a form twice leaks nothing.
  void Awake();
  // The concrete form fills its UI object; called by Awake once the object exists.
  virtual void InitUI() = 0;

  // Show animation hook; does nothing by default.
  virtual void DoShowAnimationEvent() {}
  // Awaited before a hidden form's on-hide step finishes; complete by default.
  virtual Task<> HideEvent();
  // Awaited before a window form's window hides; complete by default.
  virtual Task<> HideAnimationEvent();

  // Puts the form on screen: shows the window, or adds the UI object to the UI root and calls
  // DoShowAnimationEvent.
  virtual void Display();
  // Takes the form off screen and releases its UI object (and window).
  virtual void Hiding();
  // Makes the form visible again. A form whose UI object was released (by Hiding) is rebuilt
  // (Awake) and displayed; a released object is never touched.
  virtual void ReDisplay();
  // Makes the form invisible, keeping its UI object.
  virtual void Freeze();

  // Depth-first search below `component`: a direct child named `childName` first, then each child
  // component's subtree in child order; null when none.
  static std::shared_ptr<XUI::UIObject> GetGObj(const std::string& childName, const std::shared_ptr<XUI::UIComponent>& component);

  // The form's UI object viewed as a component; null when there is none.
  std::shared_ptr<XUI::UIComponent> GComponent() const;
  const UIType& CurrentUIType() const { return _CurrentUIType; }
  void SetCurrentUIType(const UIType& type) { _CurrentUIType = type; }
  // The concrete class of this form (remembered by ReadDescriptor).
  const TypeInfo& FormType() const { return type_ != nullptr ? *type_ : TypeInfo::OfObject(*this); }

  UIType _CurrentUIType;
  std::string pakName;
  std::string cmpName;
  int32_t sortLayer = 100;
  bool FullScreen = true;
  // The form's UI object; owned (released by Hiding).
  std::shared_ptr<XUI::UIObject> GObject;
  // The window wrapper of a form of type Window; owned.
  std::unique_ptr<ExWindow> Window;
  // A request started by CallRPC is outstanding.
  bool HaveSendRPC = false;

  // The share of the UI root's height a form's UI object takes.
  static constexpr float HeightFactor = 0.92f;

 protected:
  // The form closes itself: through the form manager, or for a window form by hiding its window.
  void Close();
  // GetGObj below the form's UI object; logs "can not found the gobj: <name>" when nothing is found.
  std::shared_ptr<XUI::UIObject> GetGObj(const std::string& childName) const;

  // Sets the click listener of the child found by name, replacing every handler it had.
  void RegisterBtnEvent(const std::string& childName, std::function<void()> handler);
  void RegisterBtnEvent(const std::string& childName, std::function<void(XUI::EventContext&)> handler);
  // The same on a button held directly.
  void RegisterBtnEvent(const std::shared_ptr<XUI::UIObject>& button, std::function<void()> handler);
  void RegisterBtnEvent(const std::shared_ptr<XUI::UIObject>& button, std::function<void(XUI::EventContext&)> handler);

  // Sends `request` through the client session and completes with the response. While a request
  // is outstanding it completes at once with none (nothing is sent). A failed call fails with the
  // same exception and keeps further calls refused until the watchdog clears the mark, 12 seconds
  // (2,000 + 10,000 ms) after the call started.
  Task<MessagePtr> CallRPC(IMessage& request);

 private:
  static Task<> OnHideStep(Ref<BaseUIForms> self);
  static Task<> HideAnimationStep(Ref<BaseUIForms> self);
  static Task<> WaitToCancle(WeakRef<BaseUIForms> self, CancellationToken token);
  void ResetRPC() { HaveSendRPC = false; }
  void LoadPackage();

  const TypeInfo* type_ = nullptr;
};

}  // namespace OrvModel
