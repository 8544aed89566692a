/*
 * Shows tips in random order on the update form, drawing each pool entry once, until the pool is
 * empty or the form goes away. InitUI clears isDisposed before it starts the detached coroutine,
 * because RotateTips tests the flag ahead of its first tip. Hiding sets the flag, and the loop
 * notices when its current wait ends.
 */
#include "ui/SUIHotfix.h"

#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "core/TimerComponent.h"
#include "platform/xui/TextField.h"

#include <random>
#include <string>
#include <vector>

namespace OrvModel {

void SUIHotfix::InitUI() {
  isDisposed = false;
  RotateTips(WeakRef<SUIHotfix>(this)).Detach();
}

void SUIHotfix::Hiding() {
  BaseUIForms::Hiding();
  isDisposed = true;
}

Task<> SUIHotfix::RotateTips(WeakRef<SUIHotfix> self) {
  try {
    std::mt19937 random(std::random_device{}());
    std::vector<std::string> tips(TipCount);
    int remaining = static_cast<int>(tips.size());
    auto* timer = Game::Scene()->GetComponent<TimerComponent>();
    // With 15 tips and a 2000 ms wait after each, a full run lasts about 30 s.
    while (remaining-- >= 1 && !tips.empty()) {
      // The form may be freed during the wait, so the weak reference is resolved again on each
      // pass.
      SUIHotfix* form = self.get();
      if (form == nullptr || form->isDisposed) break;
      const size_t index = std::uniform_int_distribution<size_t>(0, tips.size() - 1)(random);
      auto component = form->GComponent();
      auto child = component ? component->GetChild("ntip") : nullptr;
      if (!child) break;
      if (auto field = child->asTextField()) field->SetText(tips[index]);
      tips.erase(tips.begin() + static_cast<std::ptrdiff_t>(index));
      if (timer == nullptr) break;
      co_await timer->WaitAsync(2000);
    }
  } catch (const std::exception& e) {
    Log::Error(e);
  }
}

}  // namespace OrvModel
