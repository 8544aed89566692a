#pragma once

#include "core/TypeInfo.h"
#include "ui/UIFormsType.h"

#include <cstdint>
#include <string>

namespace OrvModel {

// The descriptor of a form class, attached in the UI module's registration: where the form's UI
// comes from and how it behaves when shown. A `pakName` beginning with "Resources/" names a
// package built into the application; any other names a package of the UI bundle.
class SUIInfoAttribute : public Attribute {
 public:
  SUIInfoAttribute(std::string pakName, std::string cmpName, int32_t sortLayer = 100, bool FullScreen = true,
                   bool NeedClearingStack = false, UIFormsType UIForms_Type = UIFormsType::Normal,
                   UIFormsShowMode UIForms_ShowMode = UIFormsShowMode::Normal)
      : pakName(std::move(pakName)),
        cmpName(std::move(cmpName)),
        sortLayer(sortLayer),
        FullScreen(FullScreen),
        NeedClearingStack(NeedClearingStack),
        UIForms_Type(UIForms_Type),
        UIForms_ShowMode(UIForms_ShowMode) {}

  std::string pakName;
  std::string cmpName;
  int32_t sortLayer;
  bool FullScreen;
  bool NeedClearingStack;
  UIFormsType UIForms_Type;
  UIFormsShowMode UIForms_ShowMode;
};

}  // namespace OrvModel
