#pragma once

#include <cstdint>

namespace OrvModel {

// Where a form's UI object goes.
enum class UIFormsType : int32_t {
  Normal = 0,  // directly under the UI root
  Fixed = 1,   // declared for forms that stay in place; behaves like Normal
  Window = 2,  // the content of a toolkit window (ExWindow)
};

// How showing a form treats the other forms.
enum class UIFormsShowMode : int32_t {
  Normal = 0,         // added to the shown forms; the others are untouched
  ReverseChange = 1,  // pushed on the stack; the form below is frozen until this one closes
  HideOther = 2,      // every other form is hidden while this one is shown
};

// A form's type, show mode and stack-clearing flag (one per form, created by its constructor).
class UIType {
 public:
  // Showing this form first empties the form stack.
  bool NeedClearingStack = false;
  UIFormsType UIForms_Type = UIFormsType::Normal;
  UIFormsShowMode UIForms_ShowMode = UIFormsShowMode::Normal;
};

}  // namespace OrvModel
