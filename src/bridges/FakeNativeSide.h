#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace OrvModel {

// A scripted stand-in for the phone's native code on desktop hosts (the demo, tests): each native
// method named in the script answers with callback messages to scene objects, delivered at the
// start of the next frame as real native callbacks are. Installing it routes every native call.
class FakeNativeSide {
 public:
  // One answer: the callback `method` sent to the scene object named `object`.
  struct Answer {
    std::string object;
    std::string method;
  };
  using Script = std::map<std::string, std::vector<Answer>>;

  // Routes native calls to the script (replacing any earlier one).
  static void Install(Script script);
  // The same from JSON: {"<native method>": "<object>.<callback>" or a list of them}; throws
  // std::invalid_argument naming the member at fault.
  static void InstallJson(std::string_view json);
  // Stops routing (calls are only recorded again).
  static void Uninstall();
  // The demo's script: every ad request is shown to the end.
  static Script DemoScript();
};

}  // namespace OrvModel
