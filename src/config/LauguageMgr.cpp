/*
 * Serves texts by id from a map: the first GetInstance call constructs the manager, whose
 * constructor copies the table in, and ShowText then searches that copy without reading the asset
 * again.
 */
#include "config/LauguageMgr.h"

#include "config/ConfigManagerByJson.h"
#include "core/Log.h"
#include "core/TypeInfo.h"

#include <typeinfo>

namespace OrvModel {

std::unique_ptr<LauguageMgr> LauguageMgr::_Instance;

LauguageMgr::LauguageMgr() { InitLauguageCache(); }

LauguageMgr& LauguageMgr::GetInstance() {
  // _Instance is set only once the constructor has returned, so a throw leaves it null.
  if (!_Instance) _Instance.reset(new LauguageMgr());
  return *_Instance;
}

void LauguageMgr::InitLauguageCache() {
  const ConfigManagerByJson config("LauguageJSONConfig");
  // A copy: a later ConfigManagerByJson replaces the shared map, this one keeps its table.
  _DicLauguageCache = config.AppSetting();
}

std::optional<std::string> LauguageMgr::ShowText(std::string_view lauguageID) const {
  if (lauguageID.empty()) return std::nullopt;
  if (!_DicLauguageCache.empty()) {
    const auto it = _DicLauguageCache.find(std::string(lauguageID));
    // An entry with empty text counts as missing and reaches the log line.
    if (it != _DicLauguageCache.end() && !it->second.empty()) return it->second;
  }
  Log::Info(FullTypeName(typeid(*this)) + "/ShowText()/ Query is Null!  Parameter lauguageID: " +
            std::string(lauguageID));
  return std::nullopt;
}

}  // namespace OrvModel
