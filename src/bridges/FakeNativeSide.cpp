/*
 * Plays the native side of the bridges from a table: a native call looks up its method name and
 * sends the listed callbacks back as messages. A script comes from code, from JSON or from the
 * demo table, and each of these ends up in Install(), which hands it to the bridge's handler.
 */
#include "bridges/FakeNativeSide.h"

#include "platform/engine/host/NativeBridge.h"

#include <boost/json.hpp>

#include <memory>
#include <stdexcept>

namespace OrvModel {

namespace {

FakeNativeSide::Answer ParseAnswer(const boost::json::value& value, const std::string& member) {
  if (!value.is_string()) throw std::invalid_argument("native script: \"" + member + "\": expected \"<object>.<callback>\"");
  const std::string text(value.get_string());
  // Splits at the last dot, so "a.b.done" means object "a.b" and callback "done". A dot at either
  // end would leave one part empty and is rejected.
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
    throw std::invalid_argument("native script: \"" + member + "\": \"" + text + "\" is not \"<object>.<callback>\"");
  }
  return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace

void FakeNativeSide::Install(Script script) {
  // The handler owns the script through this pointer, so the table lives as long as the handler
  // and copying the handler does not copy the table.
  auto shared = std::make_shared<const Script>(std::move(script));
  Engine::NativeBridge::SetHandler([shared](const Engine::NativeBridge::Call& call) {
    auto it = shared->find(call.method);
    // A method without a row is left unanswered, which is no error.
    if (it == shared->end()) return;
    for (const Answer& answer : it->second) Engine::NativeBridge::SendMessage(answer.object, answer.method, "");
  });
}

void FakeNativeSide::InstallJson(std::string_view json) {
  boost::system::error_code ec;
  const boost::json::value root = boost::json::parse(json, ec);
  if (ec) throw std::invalid_argument("native script: not JSON: " + ec.message());
  if (!root.is_object()) throw std::invalid_argument("native script: expected an object of native methods");
  // The script is built in full before Install(), so a bad member throws while the earlier handler
  // is still in place.
  Script script;
  for (const auto& [key, value] : root.get_object()) {
    const std::string member(key);
    auto& answers = script[member];
    if (value.is_array()) {
      for (const auto& item : value.get_array()) answers.push_back(ParseAnswer(item, member));
    } else {
      answers.push_back(ParseAnswer(value, member));
    }
  }
  Install(std::move(script));
}

void FakeNativeSide::Uninstall() { Engine::NativeBridge::SetHandler(nullptr); }

FakeNativeSide::Script FakeNativeSide::DemoScript() {
  return {
      {"request_android_video", {{"adController", "callback_jili"}}},
      {"request_android_quanping", {{"adController", "callback_quanping"}}},
      {"request_android_intel", {{"adController", "callback_intel"}}},
  };
}

}  // namespace OrvModel
