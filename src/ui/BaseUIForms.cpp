/*
 * Carries a form through its life on screen. ReadDescriptor supplies the package and component
 * names, Awake builds the UI object from them, and Display, Freeze, ReDisplay and Hiding then
 * show, conceal, restore and release it. A window form takes a different path from the others: its
 * hide steps are started by the window's events, while other forms have them started by Hiding.
 * Server calls share one flag, HaveSendRPC, which lets a single request out at a time and is
 * cleared by the response or by a timed watchdog.
 */
#include "ui/BaseUIForms.h"

#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"
#include "net/client/SessionComponent.h"
#include "net/session/Session.h"
#include "platform/xui/Package.h"
#include "platform/xui/UIRoot.h"
#include "ui/SUIInfoAttribute.h"
#include "ui/UIHelper.h"
#include "ui/UIManagerComponent.h"
#include "ui/UIResourcesComponent.h"
#include "ui/XuiHelper.h"

namespace OrvModel {

namespace {

constexpr std::string_view kBuiltIn = "Resources/";

// One loader for every form: package files come from the UI bundle's template.
const std::function<std::shared_ptr<Engine::EngineObject>(const std::string&)>& BundleLoader() {
  static const std::function<std::shared_ptr<Engine::EngineObject>(const std::string&)> loader =
      [](const std::string& name) -> std::shared_ptr<Engine::EngineObject> {
    // Instance is looked up on each call and not captured, so the one static loader keeps working
    // when the component is replaced.
    if (UIResourcesComponent::Instance == nullptr) {
      throw InvalidOperationException("no UIResourcesComponent is awake to load the UI package file " + name);
    }
    return UIResourcesComponent::Instance->GetGObject(name);
  };
  return loader;
}

// Puts `replacement` where `old` is (same parent and index), then disposes `old`.
void ReplaceInPlace(const std::shared_ptr<XUI::UIObject>& old, const std::shared_ptr<XUI::UIObject>& replacement) {
  if (!old || old->isDisposed() || old == replacement) return;
  // The index is read while the old object still holds its place. If the old object has no parent,
  // the replacement is not attached here and waits for Display.
  if (auto* parent = old->parent(); parent != nullptr && replacement) {
    parent->AddChildAt(replacement, parent->GetChildIndex(old.get()));
    replacement->SetVisible(old->visible());
  }
  old->Dispose();
}

}  // namespace

BaseUIForms::BaseUIForms() = default;

BaseUIForms::~BaseUIForms() {
  // Covers a form dropped without Hiding. The order is the same as there: content first, then the
  // window.
  if (GObject) GObject->Dispose();
  if (Window) Window->Dispose();
}

void BaseUIForms::ReadDescriptor(const TypeInfo& type) {
  type_ = &type;
  _CurrentUIType = UIType();
  // The first descriptor of the class (forms are made on every show: no list is built for it).
  const SUIInfoAttribute* found = nullptr;
  for (const auto& attribute : type.Attributes()) {
    if ((found = dynamic_cast<const SUIInfoAttribute*>(attribute.get())) != nullptr) break;
  }
  if (found == nullptr) {
    // pakName and cmpName are left as they were, empty on a new form, and Awake refuses to build
    // with empty names.
    Log::Error("the ui have not set SUIInfoAttribute, type: " + type.FullName());
    return;
  }
  const SUIInfoAttribute& info = *found;
  pakName = info.pakName;
  cmpName = info.cmpName;
  sortLayer = info.sortLayer;
  _CurrentUIType.NeedClearingStack = info.NeedClearingStack;
  _CurrentUIType.UIForms_Type = info.UIForms_Type;
  _CurrentUIType.UIForms_ShowMode = info.UIForms_ShowMode;
  FullScreen = info.FullScreen;
}

void BaseUIForms::LoadPackage() {
  if (pakName.starts_with(kBuiltIn)) {
    // Every occurrence of "Resources/" goes; usually there is just the leading one.
    std::string path = pakName.substr(kBuiltIn.size());
    // For "Resources/UI/Resources/Main" the prefix is cut first, this loop turns
    // "UI/Resources/Main" into "UI/Main", and that path is loaded. pakName then becomes "Main",
    // the short name CreateObject is given.
    for (size_t at = path.find(kBuiltIn); at != std::string::npos; at = path.find(kBuiltIn)) path.erase(at, kBuiltIn.size());
    XUI::Package::AddPackage(path);
    const size_t slash = path.find_last_of('/');
    pakName = slash == std::string::npos ? path : path.substr(slash + 1);
    return;
  }
  UIHelper::LoadPackage(pakName, BundleLoader());
}

void BaseUIForms::Awake() {
  // Returning here leaves the form without a new UI object. On a form that never had one, Display
  // then does nothing.
  if (pakName.empty() || cmpName.empty()) {
    Log::Error(FormType().FullName() + "/Awake() 初始化Ui界面失败，pakName或cmpName为空！");
    return;
  }
  LoadPackage();
  auto created = XUI::Package::CreateObject(pakName, cmpName);
  if (!created) {
    Log::Error(FormType().FullName() + "/Awake() 获取不到XUI对象！确认项目配置正确后，请检查包名：" + pakName + "，组件名:" +
               cmpName);
    return;
  }
  // The object of an earlier show that is still alive gives way to the new one.
  const std::shared_ptr<XUI::UIObject> previous = GObject;
  // Nothing of an earlier show has been touched up to this point, so a component that cannot be
  // created leaves the old one as it was. Whether the window was showing must be read now, before
  // it is disposed.
  std::unique_ptr<ExWindow> previousWindow = std::move(Window);
  const bool windowWasShowing = previousWindow && previousWindow->XUIWindow()->isShowing();
  GObject = created;
  auto root = XUI::UIRoot::Instance();
  GObject->AddRelation(root, XUI::RelationType::Size);
  // With a root 1000 high the form becomes 920 high.
  GObject->SetSize(root->width(), root->height() * HeightFactor);
  GObject->SetSortingOrder(sortLayer);
  if (previousWindow) {
    previousWindow->Dispose();
  } else {
    ReplaceInPlace(previous, GObject);
  }
  // Window is still null while InitUI runs, even for a window form, because the earlier one was
  // moved out above and the new one is made below.
  InitUI();
  if (_CurrentUIType.UIForms_Type != UIFormsType::Window) return;
  Window = std::make_unique<ExWindow>();
  Window->XUIWindow()->SetContentPane(GComponent());
  // The form owns the window and the window holds these handlers, so a strong reference here would
  // be a cycle that keeps the form alive. The two coroutine steps below take a Ref only for as
  // long as they run.
  Window->doShowAnimationEvent.Add([weak = WeakRef<BaseUIForms>(this)] {
    if (auto* form = weak.get()) form->DoShowAnimationEvent();
  });
  Window->doHideAnimationEvent.Add([weak = WeakRef<BaseUIForms>(this)] {
    if (auto* form = weak.get()) HideAnimationStep(Ref<BaseUIForms>(form)).Detach();
  });
  Window->onHideEvent.Add([weak = WeakRef<BaseUIForms>(this)] {
    if (auto* form = weak.get()) OnHideStep(Ref<BaseUIForms>(form)).Detach();
  });
  // Only a window that replaces a showing one opens by itself; otherwise opening is left to
  // Display.
  if (windowWasShowing) Window->Show();
}

Task<> BaseUIForms::HideEvent() { co_return; }

Task<> BaseUIForms::HideAnimationEvent() { co_return; }

void BaseUIForms::Display() {
  if (_CurrentUIType.UIForms_Type == UIFormsType::Window) {
    if (Window) Window->Show();
    return;
  }
  // Reached without an object when Awake failed, in which case there is nothing to show.
  if (!GObject || GObject->isDisposed()) return;
  XUI::UIRoot::Instance()->AddChild(GObject);
  DoShowAnimationEvent();
}

void BaseUIForms::Hiding() {
  // No hide step is started directly for a window form; those belong to the handlers registered in
  // Awake.
  if (_CurrentUIType.UIForms_Type == UIFormsType::Window) {
    Log::Debug("关闭了Window:" + FormType().FullName());
    if (GObject) GObject->Dispose();
    if (Window) Window->Dispose();
    return;
  }
  // An object without a parent is not on screen, so neither the hide hooks nor the disposal run
  // for it.
  if (!GObject || GObject->parent() == nullptr) return;
  // Neither step is awaited before the disposal below, so a hook that suspends may resume after
  // GObject has been disposed. The Ref keeps the form itself alive until both steps end.
  Ref<BaseUIForms> self(this);
  OnHideStep(self).Detach();
  HideAnimationStep(self).Detach();
  GObject->Dispose();
}

Task<> BaseUIForms::OnHideStep(Ref<BaseUIForms> self) {
  co_await self->HideEvent();
  // A window can hide without the manager having asked for it, so the manager is told here. Other
  // forms already close through the manager.
  if (self->_CurrentUIType.UIForms_Type != UIFormsType::Window) co_return;
  if (UIManagerComponent::Instance == nullptr) co_return;
  UIManagerComponent::Instance->CloseUIForms(self->FormType());
}

Task<> BaseUIForms::HideAnimationStep(Ref<BaseUIForms> self) {
  co_await self->HideAnimationEvent();
  // Window is tested after the wait because it may have been released meanwhile, and forms of
  // other types have none.
  if (self->Window) self->Window->HideImmediately();
}

void BaseUIForms::ReDisplay() {
  const std::string& typeName = FormType().FullName();
  // A window that still has a parent was only made invisible by Freeze, so turning it visible is
  // enough and nothing is rebuilt.
  if (_CurrentUIType.UIForms_Type == UIFormsType::Window && Window && Window->XUIWindow()->parent() != nullptr) {
    Log::Debug("执行了Redisplay,打开了Window：" + typeName);
    Window->XUIWindow()->SetVisible(true);
    return;
  }
  Log::Debug("执行了redisplay非window窗体:" + typeName);
  // A form hidden while it stayed recorded (another form hid it) has no UI object any more: it
  // comes back rebuilt.
  const bool released = _CurrentUIType.UIForms_Type == UIFormsType::Window
                            ? (!Window || Window->XUIWindow()->isDisposed())
                            : (!GObject || GObject->isDisposed());
  if (released) {
    // Awake only builds; without the Display that follows, the rebuilt object would not be put on
    // the root.
    Awake();
    Display();
    return;
  }
  if (GObject && !GObject->isDisposed()) GObject->SetVisible(true);
}

void BaseUIForms::Freeze() {
  const std::string& typeName = FormType().FullName();
  if (_CurrentUIType.UIForms_Type == UIFormsType::Window && Window && Window->XUIWindow()->parent() != nullptr) {
    Log::Debug("执行了Freeze(),冻结了：" + typeName);
    Window->XUIWindow()->SetVisible(false);
    return;
  }
  Log::Debug("执行了Freeze(),冻结了非window窗体：" + typeName);
  // Only the visible flag changes. The object keeps its parent and contents, so ReDisplay can
  // restore it without calling InitUI again.
  if (GObject && !GObject->isDisposed()) GObject->SetVisible(false);
}

void BaseUIForms::Close() {
  if (_CurrentUIType.UIForms_Type != UIFormsType::Window) {
    if (UIManagerComponent::Instance == nullptr) throw InvalidOperationException("no UIManagerComponent is awake");
    UIManagerComponent::Instance->CloseUIForms(FormType());
    return;
  }
  // For a window the order is reversed: the window is hidden first, and OnHideStep, run from its
  // onHideEvent, then asks the manager to close the form.
  if (Window) Window->Hide();
}

std::shared_ptr<XUI::UIObject> BaseUIForms::GetGObj(const std::string& childName,
                                                    const std::shared_ptr<XUI::UIComponent>& component) {
  // This search logs nothing when the child is missing; the overload below adds the message.
  return XuiHelper::GetGObj(component, childName);
}

std::shared_ptr<XUI::UIObject> BaseUIForms::GetGObj(const std::string& childName) const {
  auto found = GetGObj(childName, GComponent());
  if (!found) Log::Error("can not found the gobj: " + childName);
  return found;
}

std::shared_ptr<XUI::UIComponent> BaseUIForms::GComponent() const { return GObject ? GObject->asCom() : nullptr; }

void BaseUIForms::RegisterBtnEvent(const std::string& childName, std::function<void()> handler) {
  auto button = GetGObj(childName);
  // A missing button is logged and skipped without throwing, so the rest of the form can still be
  // wired.
  if (!button) {
    Log::Error("RegisterBtnEvent Fail! btn name is: " + childName);
    return;
  }
  button->onClick().Set(std::move(handler));
}

void BaseUIForms::RegisterBtnEvent(const std::string& childName, std::function<void(XUI::EventContext&)> handler) {
  auto button = GetGObj(childName);
  if (!button) {
    Log::Error("RegisterBtnEvent Fail! btn name is: " + childName);
    return;
  }
  button->onClick().Set(std::move(handler));
}

void BaseUIForms::RegisterBtnEvent(const std::shared_ptr<XUI::UIObject>& button, std::function<void()> handler) {
  if (!button) {
    Log::Error("RegisterBtnEvent Fail!");
    return;
  }
  button->onClick().Set(std::move(handler));
}

void BaseUIForms::RegisterBtnEvent(const std::shared_ptr<XUI::UIObject>& button,
                                   std::function<void(XUI::EventContext&)> handler) {
  if (!button) {
    Log::Error("RegisterBtnEvent Fail!");
    return;
  }
  button->onClick().Set(std::move(handler));
}

Task<MessagePtr> BaseUIForms::CallRPC(IMessage& request) {
  // A null response means the request was refused because another is outstanding, so callers have
  // to test for it.
  if (HaveSendRPC) co_return nullptr;
  HaveSendRPC = true;
  CancellationTokenSource cancel;
  // Started before the session check, so the mark set above has a watchdog even when that check
  // throws.
  WaitToCancle(WeakRef<BaseUIForms>(this), cancel.Token()).Detach();
  // The form stays alive while its call is out.
  Ref<BaseUIForms> self(this);
  if (SessionComponent::Instance == nullptr || SessionComponent::Instance->Session() == nullptr) {
    throw InvalidOperationException("CallRPC: the client has no session to the game server");
  }
  MessagePtr response = co_await SessionComponent::Instance->Session()->Call(request);
  // Ends the watchdog's waits for this request. Left running, it would clear the mark 12 seconds
  // after this call began, even if a later request sent at second 5 were still out.
  cancel.Cancel();
  self->HaveSendRPC = false;
  co_return response;
}

// The weak reference lets a closed form go away during the wait instead of being held for the full
// 12 seconds.
Task<> BaseUIForms::WaitToCancle(WeakRef<BaseUIForms> self, CancellationToken token) {
  auto* timer = Game::Scene()->GetComponent<TimerComponent>();
  // Without a timer there is no watchdog, and only a response clears the mark.
  if (timer == nullptr) co_return;
  co_await timer->WaitAsync(2000, token);
  co_await timer->WaitAsync(10000, token);
  if (auto* form = self.get()) form->ResetRPC();
}

}  // namespace OrvModel
