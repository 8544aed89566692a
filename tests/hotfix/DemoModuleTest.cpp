// The demo gameplay module, as the build makes it (demo/module -> code.bndl), runs in the client.

#include "hotfix/HotfixTestSupport.h"

#include "content/ResourcesComponent.h"
#include "core/EventSystem.h"
#include "core/FrameLoop.h"
#include "core/Scene.h"
#include "orv/Model.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace OrvModel;
namespace fs = std::filesystem;

class DemoModuleTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    Engine::Host::Reset();
    // Shipped inside the application (read-only, trusted) on a phone.
    Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
    Engine::Host::SetContentFolder(app.Path().string());
    Engine::Host::SetDataFolder((app.Path() / "data").string());
    fs::copy_file(fs::path(ORV_DEMO_CONTENT_DIR) / "code.bndl", app.Path() / "code.bndl");
    RegisterModel();
    Game::Scene()->AddComponent<ResourcesComponent>();
  }
  void TearDown() override {
    FrameworkFixture::TearDown();
    Engine::Host::Reset();
  }
  OrvTest::TempDir app;
};

TEST_F(DemoModuleTest, LoadsEntersAndRunsFrames) {
  Game::Hotfix()->LoadHotfixAssembly();
  const size_t loaded = Game::Hotfix()->appDomain->MemoryUsed();
  Game::Hotfix()->GotoHotfix();
  Engine::SceneObject* host = Engine::SceneObject::Create("Init");
  auto* init = host->AddComponent<FrameLoop>();
  init->contex.Install();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!log.Contains(LogSeverity::Information, "an order encodes to") && std::chrono::steady_clock::now() < deadline) {
    init->Update();
    init->LateUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: started"));
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "frames in the first 100 ms"));
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "an order encodes to 8 bytes"));
  Game::EventSystem()->Run("LoadingFinish");
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: loading finished"));

  // The memory of the idle module once its start-up is over.
  lua_gc(Game::Hotfix()->appDomain->MainState(), LUA_GCCOLLECT);
  const size_t idle = Game::Hotfix()->appDomain->MemoryUsed();
  RecordProperty("loaded_bytes", static_cast<int>(loaded));
  RecordProperty("idle_bytes", static_cast<int>(idle));
  std::printf("demo module: %zu bytes after loading, %zu bytes idle after start-up\n", loaded, idle);
  EXPECT_LT(idle, size_t{1} << 20);

  init->OnApplicationQuit();
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: quit after"));
  Engine::SceneObject::Destroy(host);
}

}  // namespace
