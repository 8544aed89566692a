/*
 * Follows one round trip between game code and the native side: CallActivity records the call and
 * runs the handler, the handler answers from another thread with SendMessage, and
 * Application::Step delivers that answer to the scene object on the main thread.
 */
#include "platform/engine/loop/Application.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/NativeBridge.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Engine;

namespace {

TEST(NativeBridgeTest, CallsAreRecordedAndCallbacksArriveOnTheMainThread) {
  SceneManager::Reset();
  Application::Reset();
  NativeBridge::ClearCalls();
  auto* controller = SceneObject::Create("AdController")->AddComponent<Behaviour>();
  std::vector<std::pair<std::string, std::thread::id>> received;
  controller->RegisterMessage("OnRewarded", [&](const std::string& argument) {
    received.emplace_back(argument, std::this_thread::get_id());
  });
  // The native side answers a call with a message from its own thread.
  NativeBridge::SetHandler([](const NativeBridge::Call& call) {
    // Joining means the answer has been sent before the handler returns, so the checks below do
    // not race with the thread.
    std::thread([call] { NativeBridge::SendMessage("AdController", "OnRewarded", call.arguments.at(0)); }).join();
  });
  NativeBridge::CallActivity("showRewardedVideo", {"slot-1"});
  ASSERT_EQ(NativeBridge::Calls().size(), 1u);
  EXPECT_EQ(NativeBridge::Calls()[0].method, "showRewardedVideo");
  EXPECT_TRUE(received.empty()) << "delivered at the next frame, not on the native thread";

  std::vector<std::string> warnings;
  // Installed before the message to an unknown object is sent, so its warning is caught whenever
  // it is raised.
  Console::SetListener([&](Severity severity, std::string_view text) {
    if (severity == Severity::Warning) warnings.emplace_back(text);
  });
  NativeBridge::SendMessage("Nobody", "OnRewarded", "x");
  Application::Step();
  // The listener refers to the local warnings vector and must not outlive this test.
  Console::SetListener(nullptr);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].first, "slot-1");
  EXPECT_EQ(received[0].second, std::this_thread::get_id());
  EXPECT_EQ(warnings, (std::vector<std::string>{"message OnRewarded to Nobody has no receiver"}));
  NativeBridge::SetHandler(nullptr);
  SceneManager::Reset();
}

}  // namespace
