#pragma once

#include "hotfix/LuaRef.h"
#include "ui/BaseUIForms.h"
#include "ui/SUIInfoAttribute.h"

#include <memory>
#include <string>

namespace OrvModel {


// A form whose behaviour is a gameplay-module table: the form manager creates it for a module
// type registered with `SUIManager.RegisterForm`, and its InitUI calls the table's
// `InitUI(form)` (required); `OnDisplay(form)` and `OnHiding(form)` are called when present.
// A module error raised there fails the show like any failing form. Main thread only.
class LuaForm : public BaseUIForms {
 public:
  explicit LuaForm(std::shared_ptr<LuaRef> table) : table_(std::move(table)) {}

  // Makes the module type `fullName` a form type: its factory creates a LuaForm over `table`, and
  // `info` becomes its descriptor (replacing one registered earlier under that name). Form types
  // live for the process, so the form manager's cache never holds a type that went away with an
  // unloaded module; a form of an unloaded module fails to build with a clear error.
  static const TypeInfo& Register(const std::string& fullName, std::shared_ptr<LuaRef> table, const SUIInfoAttribute& info);
  // The form type registered under `fullName`, or null.
  static const TypeInfo* Find(std::string_view fullName);

  void InitUI() override;
  void Display() override;
  void Hiding() override;

  // The protected form services, for the module.
  using BaseUIForms::CallRPC;
  using BaseUIForms::Close;
  using BaseUIForms::GetGObj;
  using BaseUIForms::RegisterBtnEvent;

  // The module table behind this form.
  const LuaRef& Table() const { return *table_; }

 private:
  // Calls table[name](self); a missing function is an error only when `required`.
  void CallHook(const char* name, bool required);

  std::shared_ptr<LuaRef> table_;
};

}  // namespace OrvModel
