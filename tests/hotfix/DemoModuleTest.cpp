// The demo gameplay module, as the build makes it (demo/module -> code.bndl), runs in the client:
// alone, and as a whole game against a real orv-server, on the root scene that start-up leaves.

#include "hotfix/HotfixTestSupport.h"

#include "behavior/BehaviorTreeComponent.h"
#include "bridges/BridgeTypes.h"
#include "bridges/FakeNativeSide.h"
#include "config/ConfigComponent.h"
#include "config/GlobalConfigComponent.h"
#include "content/ResourcesComponent.h"
#include "core/EventSystem.h"
#include "core/FrameLoop.h"
#include "core/Scene.h"
#include "net/client/KcpOuterComponent.h"
#include "hotfix/LuaForm.h"
#include "net/ServerProcess.h"
#include "orv/Model.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/host/NativeBridge.h"
#include "platform/engine/loop/Time.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/tween/Tween.h"
#include "platform/xui/Package.h"
#include "platform/xui/TextField.h"
#include "platform/xui/UIComponent.h"
#include "platform/xui/UIRoot.h"
#include "scene/sound/SoundComponent.h"
#include "scene/unit/Unit.h"
#include "scene/unit/UnitComponent.h"
#include "support/FrameworkFixture.h"
#include "ui/LoadingCanvasController.h"
#include "ui/SUIHotfix.h"
#include "ui/SUIManager.h"
#include "ui/UIManagerComponent.h"
#include "ui/UIResourcesComponent.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace OrvModel;
namespace fs = std::filesystem;

// A loopback port free for both TCP and UDP now (orv-server listens on both with one number).
uint16_t FreeSharedPort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(tcp);
      continue;
    }
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    const bool udpFree = ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(udp);
    ::close(tcp);
    if (udpFree) return ntohs(address.sin_port);
  }
  throw std::runtime_error("no loopback port free for both TCP and UDP");
}

// A built-in resources folder holding the assets of `base` and those of `own` (which win).
void MergeResources(const fs::path& base, const fs::path& own, const fs::path& out) {
  fs::create_directories(out / "assets");
  boost::json::array assets;
  std::set<std::string> names;
  for (const fs::path& folder : {own, base}) {
    const auto index = boost::json::parse(OrvTest::ReadFile(folder / "resources.json")).as_object();
    for (const auto& entry : index.at("assets").as_array()) {
      const std::string name(entry.at("name").as_string());
      if (!names.insert(name).second) continue;
      const std::string file(entry.at("entry").as_string());
      fs::create_directories((out / file).parent_path());
      fs::copy(folder / file, out / file, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      assets.push_back(entry);
    }
  }
  boost::json::object index = boost::json::parse(OrvTest::ReadFile(base / "resources.json")).as_object();
  index["assets"] = assets;
  OrvTest::WriteFile(out / "resources.json", boost::json::serialize(index));
}

class DemoModuleTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    Engine::Host::Reset();
    Engine::NativeBridge::ClearCalls();
    // Shipped inside the application (read-only, trusted) on a phone.
    Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
    Engine::Host::SetContentFolder(app.Path().string());
    Engine::Host::SetDataFolder((app.Path() / "data").string());
    RegisterModel();
  }
  void TearDown() override {
    FakeNativeSide::Uninstall();
    for (const char* name : {"Loading", "adController", "umengController", "exitController", "loginController",
                             "rateController", "moregameController", "Init"}) {
      if (auto* object = Engine::SceneObject::Find(name)) Engine::SceneObject::Destroy(object);
    }
    FrameworkFixture::TearDown();
    Tween::Manager::KillAll();
    XUI::Package::RemoveAllPackages();
    XUI::UIRoot::Reset();
    Engine::Resources::SetRoot("");
    Engine::NativeBridge::ClearCalls();
    Engine::Host::Reset();
  }

  // One frame as the start-up object runs it, with native callbacks first and tweens in between.
  void Frame() {
    Engine::NativeBridge::DeliverMessages();
    init->Update();
    Tween::Manager::Update(0.016f);
    init->LateUpdate();
  }
  // Frames until `done` holds or `limit` passes; whether it holds.
  template <class F>
  bool RunUntil(F done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void CreateInit() {
    Engine::SceneObject* host = Engine::SceneObject::Create("Init");
    init = host->AddComponent<FrameLoop>();
    init->contex.Install();
  }
  std::string Lines() const {
    std::string all;
    for (const auto& line : log.Lines()) all += line.text + "\n";
    return all;
  }

  OrvTest::TempDir app;
  FrameLoop* init = nullptr;
};

TEST_F(DemoModuleTest, LoadsEntersAndRunsFramesWithoutAServer) {
  fs::copy_file(fs::path(ORV_DEMO_CONTENT_DIR) / "code.bndl", app.Path() / "code.bndl");
  Game::Scene()->AddComponent<ResourcesComponent>();
  Game::Hotfix()->LoadHotfixAssembly();
  const size_t loaded = Game::Hotfix()->appDomain->MemoryUsed();
  Game::Hotfix()->GotoHotfix();
  CreateInit();
  // Without the components start-up adds, the game's actions fail one by one and say why.
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogSeverity::Information, "demo module: played"); }, std::chrono::seconds(10)))
      << Lines();
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: started"));
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "frames in the first 100 ms"));
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "an order encodes to 8 bytes"));
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: ping over TCP failed: "));
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: rewarded ad failed: "));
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
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: quit after")) << Lines();
}

TEST_F(DemoModuleTest, PlaysTheWholeGameAgainstTheServerAndCleansUpAtQuit) {
  const uint16_t port = FreeSharedPort();
  OrvTest::ServerProcess server(ORV_SERVER_PATH, {"--host", "127.0.0.1", "--port", std::to_string(port)});
  ASSERT_FALSE(server.WaitFor(std::regex("KCP on 127\\.0\\.0\\.1:\\d+")).empty()) << server.Output();
  const std::string address = "127.0.0.1:" + std::to_string(port);

  // Built-in resources: the global configuration naming the server, and the key-value language table.
  Engine::ContentWriter builtIn;
  builtIn.AddAsset("GlobalProto", Engine::AssetType::Text,
                   R"({"BundleServerUrl": "http://127.0.0.1:1/", "Address": ")" + address + R"(", "BundleVersion": "1"})");
  builtIn.AddAsset("KV", Engine::AssetType::Template,
                   R"({"name": "KV", "components": [{"type": "ReferenceCollector", "fields": {"data": [{"key": "GlobalProto", "asset": "GlobalProto"}]}}]})");
  builtIn.AddAsset("LauguageJSONConfig", Engine::AssetType::Text,
                   R"({"ConfigInfo": [{"Key": "DemoWelcome", "Value": "欢迎来到猫咪小镇"}]})");
  builtIn.WriteResourcesFolder(app.Path() / "Own");
  MergeResources(ORV_DEMO_RESOURCES_DIR, app.Path() / "Own", app.Path() / "Resources");
  Engine::Resources::SetRoot(app.Path() / "Resources");
  fs::copy(ORV_DEMO_CONTENT_DIR, app.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);

  // The phone's native side answers every ad as watched to the end.
  Engine::SceneObject::Create("Loading")->AddComponent<LoadingCanvasController>();
  CreateBridgeObjects();
  FakeNativeSide::Install(FakeNativeSide::DemoScript());

  // The root scene as start-up leaves it when it enters the module, the update form on screen.
  CreateInit();
  Scene* scene = Game::Scene();
  scene->AddComponent<GlobalConfigComponent>();
  auto* resources = scene->AddComponent<ResourcesComponent>();
  scene->AddComponent<UIManagerComponent>()->ScreenMatch();
  ASSERT_NE(SUIManager::AddUI<SUIHotfix>(), nullptr);
  scene->AddComponent<SoundComponent>();
  Game::Hotfix()->LoadHotfixAssembly();
  Task<> uiLoad = scene->AddComponent<UIResourcesComponent>()->Load();
  ASSERT_TRUE(RunUntil([&] { return uiLoad.IsCompleted(); }, std::chrono::seconds(5)));
  resources->LoadBundle("config.bndl");
  scene->AddComponent<ConfigComponent>();
  resources->UnloadBundle("config.bndl");
  std::set<const Component*> before;
  for (const auto& component : scene->GetComponents()) before.insert(component.get());

  Game::Hotfix()->GotoHotfix();
  ASSERT_TRUE(RunUntil([&] { return log.Contains(LogSeverity::Information, "demo module: played"); }, std::chrono::seconds(20)))
      << Lines() << server.Output();

  // One readable line per action, in order, and none failed.
  const std::string lines = Lines();
  const std::vector<std::string> expected = {
      "demo module: started",
      "demo module: game screen shown in place of the update form",
      "demo module: network components ready \\(6 added to the root scene\\)",
      "demo module: ping over TCP to " + address + " answered in \\d+ ms",
      "demo module: bought 2 of item 1001",
      "demo module: entered the map, 3 units created",
      "demo module: unit 1 moves on 3 map clicks, last to \\(3, -3\\)",
      "demo module: read 7 configuration tables; item \\d+ is called \\w+",
      "demo module: localized text DemoWelcome reads \"欢迎来到猫咪小镇\"",
      "demo module: notice form shown with \"欢迎来到猫咪小镇\" and closed",
      "demo module: ping form called C2R_Ping through CallRPC \\(error 0\\) and closed",
      "demo module: background music Bgm playing at volume [0-9.]+",
      "demo module: rewarded ad watched to the end, 100 coins granted",
      "demo module: behaviour tree 演示树 ran \\(true\\), nodes 1, 2, 3, 4 visited",
      "demo module: ping over KCP to " + address + " answered in \\d+ ms",
      "demo module: played 13 of 13 actions",
  };
  size_t at = 0;
  for (const auto& pattern : expected) {
    std::smatch match;
    const std::string rest = lines.substr(at);
    ASSERT_TRUE(std::regex_search(rest, match, std::regex(pattern))) << "missing in order: " << pattern << "\n" << lines;
    at += static_cast<size_t>(match.position(0) + match.length(0));
  }
  EXPECT_EQ(lines.find(" failed: "), std::string::npos) << lines;

  // The states behind the lines.
  ASSERT_NE(UnitComponent::Instance, nullptr);
  EXPECT_EQ(UnitComponent::Instance->GetAll().size(), 3u);
  ASSERT_NE(UnitComponent::Instance->MyUnit.get(), nullptr);
  EXPECT_EQ(UnitComponent::Instance->MyUnit.get()->Id, 1);
  // The notice and ping forms closed again, and so did the update form: the game screen is the
  // only form on screen. The server answered three pings: over TCP, the form's CallRPC, over KCP.
  const TypeInfo* screenType = LuaForm::Find("Game.GameScreen");
  ASSERT_NE(screenType, nullptr);
  EXPECT_EQ(UIManagerComponent::Instance->GetDicCurrentShowUIFormsCount(), 1);
  EXPECT_EQ(UIManagerComponent::Instance->GetSatckCount(), 0);
  EXPECT_EQ(SUIManager::GetUI<SUIHotfix>(), nullptr);
  BaseUIForms* screen = UIManagerComponent::Instance->_DicCurrentShowUIForms.Find(screenType);
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->GComponent(), nullptr);
  EXPECT_TRUE(screen->GComponent()->onStage());
  const std::string served = server.Output();
  size_t pings = 0;
  for (size_t at = served.find("answering C2R_Ping"); at != std::string::npos; at = served.find("answering C2R_Ping", at + 1)) ++pings;
  EXPECT_EQ(pings, 3u) << served;
  Engine::AudioSource* music = SoundComponent::Instance->MainSource();
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->isPlaying());
  ASSERT_NE(music->clip, nullptr);
  EXPECT_EQ(music->clip->Name(), "Bgm");
  ASSERT_NE(BehaviorTreeComponent::Instance, nullptr);
  EXPECT_EQ(BehaviorTreeComponent::Instance->treeCache.size(), 1u);
  auto* kcp = scene->GetComponent<KcpOuterComponent>();
  ASSERT_NE(kcp, nullptr);
  bool askedForVideo = false;
  for (const auto& call : Engine::NativeBridge::Calls()) askedForVideo |= call.method == "request_android_video";
  EXPECT_TRUE(askedForVideo);

  // The game screen: each unit's marker sits on the map at the unit's position (96 pixels per
  // metre around the map's centre, +z upwards; the markers follow in the update hook, so at most
  // one frame's walk behind), and the HUD tells what was played.
  Frame();
  const float slack = 5.0f * Engine::Time::deltaTime() * 96 + 0.5f;
  auto map = screen->GComponent()->GetChild("map");
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->asCom(), nullptr);
  for (Unit* unit : UnitComponent::Instance->GetAll()) {
    auto mark = map->asCom()->GetChild("unit" + std::to_string(unit->Id));
    ASSERT_NE(mark, nullptr) << "unit " << unit->Id;
    const glm::vec3 at = unit->Position();
    EXPECT_NEAR(mark->x(), 480 + at.x * 96 - 24, slack) << "unit " << unit->Id;
    EXPECT_NEAR(mark->y(), 480 - at.z * 96 - 24, slack) << "unit " << unit->Id;
  }
  // Units 2 and 3 stand where the server put them: (1, -1) and (2, -2).
  EXPECT_NEAR(map->asCom()->GetChild("unit2")->x(), 552, 0.5);
  EXPECT_NEAR(map->asCom()->GetChild("unit3")->y(), 648, 0.5);
  auto hud = [&](const char* name) {
    auto child = screen->GComponent()->GetChild(name);
    return child && child->asTextField() ? child->asTextField()->text() : std::string("(no text ") + name + ")";
  };
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"welcome", "欢迎来到猫咪小镇"},
      {"units", "Units: 3, unit 1 (walks to|at) \\(3, -3\\)"},
      {"tcp", "TCP ping: \\d+ ms"},
      {"kcp", "KCP ping: \\d+ ms"},
      {"coins", "Coins: 100"},
      {"music", "Music: Bgm"},
      {"tree", "Behaviour tree: 演示树 true \\(1, 2, 3, 4\\)"},
      {"state", "Played 13 of 13 actions"},
  };
  for (const auto& [name, pattern] : texts) EXPECT_TRUE(std::regex_match(hud(name), std::regex(pattern))) << name << ": " << hud(name);

  // The memory of the module's state once the game was played.
  lua_gc(Game::Hotfix()->appDomain->MainState(), LUA_GCCOLLECT);
  const size_t played = Game::Hotfix()->appDomain->MemoryUsed();
  RecordProperty("played_bytes", static_cast<int>(played));
  std::printf("demo module: %zu bytes after playing the game\n", played);
  EXPECT_LT(played, size_t{4} << 20);

  // At quit the module takes away everything it added.
  Game::Hotfix()->OnQuit();
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "demo module: quit after")) << Lines();
  std::set<const Component*> after;
  for (const auto& component : scene->GetComponents()) after.insert(component.get());
  EXPECT_EQ(after, before);
  EXPECT_EQ(UIManagerComponent::Instance->GetDicCurrentShowUIFormsCount(), 0) << "the game screen closes at quit";
  EXPECT_EQ(Engine::SceneObject::Find("/Global"), nullptr);
  // Frames go on after the game quit: the closed sockets' receive loops end in the next drains.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  RunUntil([&] { return std::chrono::steady_clock::now() > until; }, std::chrono::seconds(1));
}

}  // namespace
