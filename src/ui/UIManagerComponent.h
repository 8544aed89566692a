#pragma once

#include "core/Component.h"
#include "core/SystemKinds.h"
#include "core/TypeInfo.h"
#include "ui/BaseUIForms.h"

#include <utility>
#include <vector>

namespace OrvModel {

// Form type -> form, in the order forms were entered (iteration follows it).
class FormTable {
 public:
  BaseUIForms* Find(const TypeInfo* type) const;
  bool Contains(const TypeInfo* type) const { return Find(type) != nullptr; }
  void Add(const TypeInfo* type, Ref<BaseUIForms> form);
  void Remove(const TypeInfo* type);
  void Clear() { entries_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const std::vector<std::pair<const TypeInfo*, Ref<BaseUIForms>>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<const TypeInfo*, Ref<BaseUIForms>>> entries_;
};

// The one place that creates, shows, hides and remembers forms: a cache of every form created
// (one per form class), the forms shown in modes Normal and HideOther, and a stack of the forms
// shown in mode ReverseChange. Also sets the UI root's design-resolution matching (ScreenMatch)
// and the toolkit's default font and modal-layer colour (InitUIConfig). Main thread only.
class UIManagerComponent : public Component {
 public:
  // The live manager: set by Awake, cleared by Dispose.
  static UIManagerComponent* Instance;

  // Sets Instance and starts with empty collections.
  void Awake();

  // Shows the form of that class, creating it if needed; null when it cannot be created.
  Ref<BaseUIForms> ShowUIForms(const TypeInfo& type);
  // Closes the form of that class according to its show mode.
  void CloseUIForms(const TypeInfo& type);
  // The form of class T if it is in the shown-forms map (stack forms are not found).
  template <class T>
  Ref<T> GetUI() const {
    return Ref<T>(dynamic_cast<T*>(_DicCurrentShowUIForms.Find(&TypeInfo::Of<T>())));
  }

  int32_t GetDicAllUIFormsCount() const { return _DicAllUIForms.Count(); }
  int32_t GetDicCurrentShowUIFormsCount() const { return _DicCurrentShowUIForms.Count(); }
  int32_t GetSatckCount() const { return static_cast<int32_t>(_StaCurrentUIForms.size()); }

  // Sets the UI root's content scale from the screen's aspect ratio: the nearest row of the
  // design table (ties keep the earlier row), width as given, height / 0.92 truncated.
  void ScreenMatch();
  // Registers the font "KFhimaji" (alias "KFhimaji"), makes it the default font and sets the
  // modal-layer colour to (186, 85, 211, 0.4) on the engine's colour scale.
  void InitUIConfig();

  // Releases every cached form's UI object and window, clears Instance and the collections.
  // Disposing twice does nothing.
  void Dispose() override;

  // The design-size table: aspect ratio (width / height), design width, design height.
  struct ScreenRow {
    float aspect;
    int width;
    int height;
  };
  static constexpr ScreenRow ScreenTable[5] = {
      {0.5625f, 1080, 1920}, {0.625f, 1600, 2560}, {0.5f, 1080, 2160}, {0.75f, 1536, 2048}, {0.42857143f, 1080, 2560}};
  // The row ScreenMatch takes for a screen size.
  static int ScreenRowFor(int screenWidth, int screenHeight);

  FormTable _DicAllUIForms;
  FormTable _DicCurrentShowUIForms;
  // Most recent on top (the back of the vector).
  std::vector<Ref<BaseUIForms>> _StaCurrentUIForms;

 private:
  BaseUIForms* LoadUIFormFromAllUIFormsCatch(const TypeInfo& type);
  BaseUIForms* CreateUiForms(const TypeInfo& type);
  void ClearingStack();
  void LoadFormsToCurrentShowCache(const TypeInfo& type);
  void PushUiFormsToStack(const TypeInfo& type);
  void EnterUIFormsAndHideOther(const TypeInfo& type);
  void ExitNormalForms(const TypeInfo& type);
  void ExitReverseChangeForms();
  void ExitHideotherFormsAndDisplayOther(const TypeInfo& type);
};

class UIManagerComponentAwakeSystem : public AwakeSystem<UIManagerComponent> {
 public:
  void Awake(UIManagerComponent* self) override { self->Awake(); }
};

}  // namespace OrvModel
