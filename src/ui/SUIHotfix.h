#pragma once

#include "core/Task.h"
#include "ui/BaseUIForms.h"

#include <memory>

namespace OrvModel {

// The update (loading) form on screen while start-up brings content up to date: component
// "loading" of the built-in package "UI/GengXin". Rotates tips in its child "ntip" every 2 s.
class SUIHotfix : public BaseUIForms {
 public:
  // Starts the tip rotation (detached).
  void InitUI() override;
  // Hides like every form, then marks the form hidden so the rotation stops.
  void Hiding() override;

  // The progress bar (nothing here assigns it).
  std::shared_ptr<XUI::UIObject> GS_Value;
  // Set once the form has been hidden.
  bool isDisposed = false;

  // The tips the rotation shows, in a pool it draws from at random.
  static constexpr int TipCount = 15;

 private:
  static Task<> RotateTips(WeakRef<SUIHotfix> self);
};

}  // namespace OrvModel
