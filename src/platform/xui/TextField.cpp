/*
 * Looks a new id up once, when it is set; an empty or unknown id leaves the text unchanged.
 */
#include "platform/xui/TextField.h"

#include "platform/xui/TranslationSource.h"

namespace XUI {

void TextField::SetTextId(std::string id) {
  textId_ = std::move(id);
  if (textId_.empty()) return;
  if (auto translated = TranslationSource::Get(textId_)) text_ = std::move(*translated);
}

}  // namespace XUI
