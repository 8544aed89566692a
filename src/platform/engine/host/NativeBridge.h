#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Engine {

// The bridge to the phone's native code. Calls go by method name to the "current activity": each
// is recorded and, when a handler is installed (a test, the demo host), routed to it. Native code
// answers with messages sent to a named scene object; they are queued (from any thread) and
// delivered on the main thread at the start of the next frame, to the behaviours of the object
// that registered the method.
class NativeBridge {
 public:
  struct Call {
    std::string method;
    std::vector<std::string> arguments;
  };
  using Handler = std::function<void(const Call&)>;

  // Calls a method of the current activity.
  static void CallActivity(std::string method, std::vector<std::string> arguments = {});
  // Routes calls to a handler (empty: record only).
  static void SetHandler(Handler handler);
  // The calls made so far, oldest first.
  static std::vector<Call> Calls();
  static void ClearCalls();

  // From any thread: queues a message for the scene object named `objectName` (a root's name or an
  // absolute path).
  static void SendMessage(std::string objectName, std::string method, std::string argument);
  // Main thread: delivers the queued messages; a message nobody handles is logged as a warning.
  static void DeliverMessages();
};

}  // namespace Engine
