/*
 * Routes each show or close request by the form's show mode. ShowUIForms takes the form from the
 * cache or creates it, wakes it and hands it to one of three enter methods; CloseUIForms picks the
 * matching exit method. Closing a Normal or HideOther form also drops it from the cache, so the
 * next show creates a new one, while a ReverseChange form leaves the stack but stays cached for
 * reuse. Forms hidden by a HideOther form keep their place in the shown table or stack, which is
 * how they are found again for ReDisplay.
 */
#include "ui/UIManagerComponent.h"

#include "core/Log.h"
#include "platform/engine/host/Host.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/UISettings.h"

#include <algorithm>
#include <cmath>

namespace OrvModel {

UIManagerComponent* UIManagerComponent::Instance = nullptr;

BaseUIForms* FormTable::Find(const TypeInfo* type) const {
  for (const auto& [key, form] : entries_) {
    if (key == type) return form.get();
  }
  return nullptr;
}

void FormTable::Add(const TypeInfo* type, Ref<BaseUIForms> form) {
  for (auto& entry : entries_) {
    // A known type keeps its position: adding A again to A, B replaces A's form and the order
    // stays A, B.
    if (entry.first == type) {
      entry.second = std::move(form);
      return;
    }
  }
  entries_.emplace_back(type, std::move(form));
}

void FormTable::Remove(const TypeInfo* type) {
  std::erase_if(entries_, [type](const auto& entry) { return entry.first == type; });
}

void UIManagerComponent::Awake() {
  Instance = this;
  _DicAllUIForms.Clear();
  _DicCurrentShowUIForms.Clear();
  _StaCurrentUIForms.clear();
}

Ref<BaseUIForms> UIManagerComponent::ShowUIForms(const TypeInfo& type) {
  // This reference keeps the form alive until the return, even if a Hiding call below closes it
  // and the tables let go of it.
  Ref<BaseUIForms> form(LoadUIFormFromAllUIFormsCatch(type));
  if (!form) return nullptr;
  // Clearing has to come before the push, or the new form would be popped and hidden with the
  // rest.
  if (form->CurrentUIType().NeedClearingStack) ClearingStack();
  form->Awake();
  switch (form->CurrentUIType().UIForms_ShowMode) {
    case UIFormsShowMode::HideOther: EnterUIFormsAndHideOther(type); break;
    case UIFormsShowMode::ReverseChange: PushUiFormsToStack(type); break;
    case UIFormsShowMode::Normal: LoadFormsToCurrentShowCache(type); break;
  }
  return form;
}

BaseUIForms* UIManagerComponent::LoadUIFormFromAllUIFormsCatch(const TypeInfo& type) {
  if (BaseUIForms* cached = _DicAllUIForms.Find(&type)) return cached;
  return CreateUiForms(type);
}

BaseUIForms* UIManagerComponent::CreateUiForms(const TypeInfo& type) {
  Ref<BaseUIForms> form;
  if (type.CanCreate()) {
    Ref<Object> created = type.Create();
    // An object that is not a form casts to null and is released with `created`. Nothing is cached
    // then, so the next show tries again.
    form.reset(dynamic_cast<BaseUIForms*>(created.get()));
  }
  if (!form) {
    Log::Error("Error!BaseUIForms is null,please check the UIForm：" + type.Name());
    return nullptr;
  }
  form->ReadDescriptor(type);
  _DicAllUIForms.Add(&type, form);
  return form.get();
}

void UIManagerComponent::ClearingStack() {
  Log::Debug("------------------------开始清理栈结构");
  while (!_StaCurrentUIForms.empty()) {
    // Popped before Hiding, so code that Hiding runs no longer finds this entry on the stack. The
    // form itself stays in _DicAllUIForms.
    Ref<BaseUIForms> top = std::move(_StaCurrentUIForms.back());
    _StaCurrentUIForms.pop_back();
    top->Hiding();
  }
  _StaCurrentUIForms.clear();
  Log::Debug("-----------------------栈结构清理结束");
}

void UIManagerComponent::LoadFormsToCurrentShowCache(const TypeInfo& type) {
  if (_DicCurrentShowUIForms.Contains(&type)) return;
  BaseUIForms* form = _DicAllUIForms.Find(&type);
  if (form == nullptr) {
    Log::Error("Error! allDictionary is Null!!! The UIForm :" + type.FullName() + "is not show!");
    return;
  }
  // Entered before Display, so GetUI already finds the form while Display runs.
  // EnterUIFormsAndHideOther takes these two steps in the opposite order.
  _DicCurrentShowUIForms.Add(&type, Ref<BaseUIForms>(form));
  form->Display();
}

void UIManagerComponent::PushUiFormsToStack(const TypeInfo& type) {
  if (!_StaCurrentUIForms.empty()) _StaCurrentUIForms.back()->Freeze();
  BaseUIForms* form = _DicAllUIForms.Find(&type);
  if (form == nullptr) {
    Log::Error("PushUIFormsToStack failed! the uiForms named【" + type.FullName() + "】is null!");
    return;
  }
  form->Display();
  _StaCurrentUIForms.emplace_back(form);
}

void UIManagerComponent::EnterUIFormsAndHideOther(const TypeInfo& type) {
  if (_DicCurrentShowUIForms.Contains(&type)) return;
  // Snapshots: a form's Hiding may close forms through the manager.
  const auto stack = _StaCurrentUIForms;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) (*it)->Hiding();
  const auto shown = _DicCurrentShowUIForms.Entries();
  for (const auto& entry : shown) entry.second->Hiding();
  // Looked up after the Hiding calls, since one of them may have closed this form and dropped it
  // from the cache.
  BaseUIForms* form = _DicAllUIForms.Find(&type);
  if (form == nullptr) return;
  form->Display();
  _DicCurrentShowUIForms.Add(&type, Ref<BaseUIForms>(form));
}

void UIManagerComponent::CloseUIForms(const TypeInfo& type) {
  BaseUIForms* form = _DicAllUIForms.Find(&type);
  if (form == nullptr) return;
  switch (form->CurrentUIType().UIForms_ShowMode) {
    case UIFormsShowMode::HideOther: ExitHideotherFormsAndDisplayOther(type); break;
    case UIFormsShowMode::ReverseChange: ExitReverseChangeForms(); break;
    case UIFormsShowMode::Normal: ExitNormalForms(type); break;
  }
}

void UIManagerComponent::ExitNormalForms(const TypeInfo& type) {
  // Held so that the form outlives its removal from both tables below.
  Ref<BaseUIForms> form(_DicCurrentShowUIForms.Find(&type));
  if (!form) return;
  form->Hiding();
  _DicCurrentShowUIForms.Remove(&type);
  _DicAllUIForms.Remove(&type);
}

void UIManagerComponent::ExitReverseChangeForms() {
  if (_StaCurrentUIForms.empty()) return;
  Ref<BaseUIForms> top = std::move(_StaCurrentUIForms.back());
  _StaCurrentUIForms.pop_back();
  top->Hiding();
  // Just the newly exposed form is redisplayed: with A, B, C stacked, closing C redisplays B and
  // leaves A as it was.
  if (!_StaCurrentUIForms.empty()) _StaCurrentUIForms.back()->ReDisplay();
}

void UIManagerComponent::ExitHideotherFormsAndDisplayOther(const TypeInfo& type) {
  Ref<BaseUIForms> form(_DicCurrentShowUIForms.Find(&type));
  if (!form) return;
  form->Hiding();
  _DicCurrentShowUIForms.Remove(&type);
  _DicAllUIForms.Remove(&type);
  // Copied after the removal, so the closed form is not redisplayed. Looping over copies stays
  // valid if a ReDisplay changes the collections.
  const auto shown = _DicCurrentShowUIForms.Entries();
  for (const auto& entry : shown) entry.second->ReDisplay();
  const auto stack = _StaCurrentUIForms;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) (*it)->ReDisplay();
}

int UIManagerComponent::ScreenRowFor(int screenWidth, int screenHeight) {
  // The casts avoid integer division, which would give 0 for a screen taller than wide.
  const float aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  int best = 0;
  float bestDifference = std::fabs(aspect - ScreenTable[0].aspect);
  for (int row = 1; row < 5; ++row) {
    const float difference = std::fabs(aspect - ScreenTable[row].aspect);
    // A 1080 x 2340 screen has aspect 0.4615, which is 0.0385 from row 2 (0.5) and 0.0330 from row
    // 4 (0.42857), so row 4 wins.
    if (difference < bestDifference) {
      best = row;
      bestDifference = difference;
    }
  }
  return best;
}

void UIManagerComponent::ScreenMatch() {
  const ScreenRow& row = ScreenTable[ScreenRowFor(Engine::Host::screenWidth(), Engine::Host::screenHeight())];
  // Row 0 gives 1920 / 0.92 = 2086.96, cut to 2086.
  const int designHeight = static_cast<int>(static_cast<float>(row.height) / BaseUIForms::HeightFactor);
  XUI::UIRoot::Instance()->SetContentScaleFactor(row.width, designHeight, XUI::ScreenMatchMode::MatchWidthOrHeight);
}

void UIManagerComponent::InitUIConfig() {
  XUI::FontRegistry::RegisterFont("KFhimaji", "KFhimaji");
  XUI::UISettings::defaultFont = "KFhimaji";
  XUI::UISettings::modalLayerColor = XUI::Color{186.0f, 85.0f, 211.0f, 0.4f};
}

void UIManagerComponent::Dispose() {
  if (IsDisposed()) return;
  // The show paths take their forms from this table, so walking it reaches shown and stacked forms
  // as well as cached hidden ones.
  for (const auto& entry : _DicAllUIForms.Entries()) {
    if (entry.second->GObject) entry.second->GObject->Dispose();
    if (entry.second->Window) entry.second->Window->Dispose();
  }
  // Another manager may have set Instance in its own Awake since; that pointer must stay.
  if (Instance == this) Instance = nullptr;
  _DicCurrentShowUIForms.Clear();
  _StaCurrentUIForms.clear();
  _DicAllUIForms.Clear();
  Component::Dispose();
}

}  // namespace OrvModel
