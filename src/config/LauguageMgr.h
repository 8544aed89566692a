#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace OrvModel {

// Looks up player-visible texts by text id in the built-in key-value table
// "LauguageJSONConfig". Main thread only.
class LauguageMgr {
 public:
  // The process-wide instance, created (and the table read) on first use. When reading fails the
  // JsonAnlysisException propagates and the next call tries again.
  static LauguageMgr& GetInstance();

  // The text for `lauguageID`; none for an empty id, and none (with a log line) when the table
  // has no non-empty text under it.
  std::optional<std::string> ShowText(std::string_view lauguageID) const;

  // The table taken when the instance was created, text id -> text.
  std::map<std::string, std::string> _DicLauguageCache;

 private:
  LauguageMgr();
  void InitLauguageCache();

  static std::unique_ptr<LauguageMgr> _Instance;
};

}  // namespace OrvModel
