#pragma once

#include "core/JsonHelper.h"

#include <string>
#include <string_view>

namespace OrvModel {

// Reads configuration texts: the tables of the configuration bundle and the built-in global
// configuration.
class ConfigHelper {
 public:
  // The text of the table stored under `key` in the "Config" template of "config.bndl".
  // Throws "load config file fail, key: " + key, with the cause attached, on any failure.
  static std::string GetText(std::string_view key);
  // The text of the global configuration (key "GlobalProto" of the built-in "KV").
  // Throws "load global config file fail", with the cause attached, on any failure.
  static std::string GetGlobal();
  // Reads a T from JSON text with the JSON mapper.
  template <class T>
  static T ToObject(std::string_view text) {
    return JsonHelper::FromJson<T>(text);
  }
};

}  // namespace OrvModel
