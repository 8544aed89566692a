// Loading and entering the gameplay module from a real "code.bndl" built by orv-pack.

#include "hotfix/HotfixTestSupport.h"

#include "config/GlobalConfigComponent.h"
#include "content/ContentTypes.h"
#include "content/ResourcesComponent.h"
#include "core/DllHelper.h"
#include "core/EventAttribute.h"
#include "core/FrameLoop.h"
#include "core/Scene.h"
#include "hotfix/HotfixHost.h"
#include "orv/Model.h"
#include "platform/ContentFixtures.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/host/Host.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace OrvModel;
using OrvTest::FailureOf;
using OrvTest::TempDir;
namespace fs = std::filesystem;

// Parent folders come first because an output stream does not create them. The stream is a
// temporary, so it is closed at the end of its statement and the text is on disk before orv-pack
// reads it.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Runs orv-pack with `args`; returns its exit code.
int Pack(const std::string& args) {
  // The tool's output is discarded, so the exit code is what a test learns from a run. std::system
  // returns a wait status, from which WEXITSTATUS takes the code. Callers quote the paths inside
  // `args` themselves.
  const std::string command = std::string("'") + ORV_PACK_PATH + "' " + args + " >/dev/null 2>&1";
  return WEXITSTATUS(std::system(command.c_str()));
}

// Gives each test its own temporary folder, a host set up as a phone and a scene with a resources
// component. Tests write a bundle through BuildModule or a content writer, then load it with
// LoadHotfixAssembly and enter it with GotoHotfix.
class HotfixHostTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // The reset precedes the platform and folder settings below, so it cannot undo them.
    Engine::Host::Reset();
    // A phone: the read-only application folder and the writable download folder differ.
    Engine::Host::SetPlatform(Engine::RuntimePlatform::Android);
    Engine::Host::SetContentFolder((root.Path() / "app").string());
    Engine::Host::SetDataFolder((root.Path() / "data").string());
    // Only the application folder is made here, since one test writes its bundle straight into it.
    // The download folder is left to the test that builds into it.
    fs::create_directories(root.Path() / "app");
    RegisterModel();
    resources = Game::Scene()->AddComponent<ResourcesComponent>();
    GlobalConfigComponent::Instance = &config;
  }
  void TearDown() override {
    // The pointer refers to a member of this fixture, which is destroyed after TearDown, so it
    // must not outlive the test.
    GlobalConfigComponent::Instance = nullptr;
    FrameworkFixture::TearDown();
    Engine::Host::Reset();
  }

  fs::path AppFolder() const { return root.Path() / "app"; }
  fs::path Downloads() const { return root.Path() / "data" / Engine::Host::productName(); }

  // Builds module sources (file -> text) with orv-pack into `folder`, signed with `key` if given.
  void BuildModule(const std::map<std::string, std::string>& files, const fs::path& folder, const std::string& key = {}) {
    const fs::path src = root.Path() / "src";
    // A test may build several modules. Emptying the source folder keeps files of the previous
    // build out of the next one.
    fs::remove_all(src);
    for (const auto& [file, text] : files) WriteText(src / file, text);
    std::string args = "module '" + src.string() + "' --out '" + folder.string() + "'";
    if (!key.empty()) args += " --sign '" + key + "'";
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // statement.
    ASSERT_EQ(Pack(args), 0);
  }
  // Creates the key pair on the first call for a name and reuses it afterwards, so the private key
  // used for signing and the public key read later belong together. It uses EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  std::string KeyFile(const std::string& name) {
    const fs::path key = root.Path() / name;
    if (!fs::exists(key)) {
      EXPECT_EQ(Pack("keygen --out '" + key.string() + "'"), 0);
    }
    return key.string();
  }
  // Reads the first line of the file beside the private key, without its line break, in the form
  // the tests put into CodePublicKey.
  std::string PublicKey(const std::string& keyFile) {
    std::ifstream in(keyFile + ".pub");
    std::string text;
    std::getline(in, text);
    return text;
  }

  static std::map<std::string, std::string> Module(const std::string& start) {
    return {{"OrvHotfix/Init.lua", "--@Event(\"LoadingBegin\")\nlocal Init = {}\nfunction Init.Start()\n" + start +
                                       "\nend\nreturn Init\n"},
            {"Game/Util.lua", "--@Message(20001)\n--@MessageHandler\nreturn { answer = 42 }\n"}};
  }

  TempDir root;
  GlobalConfigComponent config;
  // Belongs to the current scene, so a test that calls Game::Close() must add a new component and
  // assign this again before using it.
  ResourcesComponent* resources = nullptr;
  Hotfix* hotfix = Game::Hotfix();
};

TEST_F(HotfixHostTest, TypesAreEmptyBeforeLoadingAndListedAfterWithoutRunningCode) {
  EXPECT_TRUE(Game::Hotfix()->GetHotfixTypes().empty());
  BuildModule(Module("started = true"), AppFolder());
  Game::Hotfix()->LoadHotfixAssembly();
  const auto types = Game::Hotfix()->GetHotfixTypes();
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0]->FullName(), "Game.Util");
  EXPECT_EQ(types[0]->Attributes().size(), 2u);
  EXPECT_EQ(types[1]->FullName(), "OrvHotfix.Init");
  EXPECT_EQ(types[1]->GetAttributes<EventAttribute>().at(0)->Type, "LoadingBegin");
  // Start would set this global, so "nil" shows that loading listed the types without running it.
  EXPECT_EQ(OrvTest::Global(Game::Hotfix()->appDomain, "started"), "nil");
  // Released after loading.
  EXPECT_FALSE(resources->HasBundles("code.bndl"));
  EXPECT_EQ(DllHelper::GetAllTypes().back()->FullName(), "OrvHotfix.Init");
}

// No key is configured and the module is unsigned, yet it loads, because on the phone platform the
// application folder is trusted. One Update call takes `frames` from unset to 1. LateUpdate stays
// empty because Start never assigns it.
TEST_F(HotfixHostTest, TrustedModuleFromTheApplicationFolderRunsUnsigned) {
  BuildModule(Module("Game.Hotfix.Update = function() frames = (frames or 0) + 1 end"), AppFolder());
  Game::Hotfix()->LoadHotfixAssembly();
  Game::Hotfix()->GotoHotfix();
  ASSERT_TRUE(Game::Hotfix()->Update);
  Game::Hotfix()->Update();
  EXPECT_EQ(OrvTest::Global(Game::Hotfix()->appDomain, "frames"), "1");
  EXPECT_FALSE(Game::Hotfix()->LateUpdate);
}

TEST_F(HotfixHostTest, DownloadedModuleRunsOnlyWithAValidSignature) {
  const std::string key = KeyFile("release.pem");
  const std::string other = KeyFile("other.pem");
  struct Case {
    const char* what;
    std::string signWith;
    std::string configured;
    bool loads;
  };
  // An empty `signWith` builds an unsigned module, and an empty `configured` leaves the game
  // without a key. Only the last row pairs a signature with its own public key.
  const std::vector<Case> cases = {{"unsigned", "", PublicKey(key), false},
                                   {"signed, no key configured", key, "", false},
                                   {"signed with another key", other, PublicKey(key), false},
                                   {"signed with the configured key", key, PublicKey(key), true}};
  for (const auto& c : cases) {
    // A refused module leaves its bundle loaded, as checked below, so each case starts over with a
    // new scene and resources component, repeating the end of SetUp.
    Game::Close();
    RegisterModel();
    resources = Game::Scene()->AddComponent<ResourcesComponent>();
    config.GlobalProto.CodePublicKey = c.configured;
    // A trusted copy in the application folder must not mask the downloaded one.
    BuildModule(Module(""), AppFolder());
    // If the loader picked the unsigned application copy instead, the first three cases would load
    // and their expectation of a failure would not hold.
    BuildModule(Module("entered = true"), Downloads(), c.signWith);
    const std::string failure = FailureOf([] { Game::Hotfix()->LoadHotfixAssembly(); });
    EXPECT_EQ(failure.empty(), c.loads) << c.what << ": " << failure;
    if (!c.loads) {
      EXPECT_TRUE(Game::Hotfix()->GetHotfixTypes().empty()) << c.what;
      EXPECT_TRUE(resources->HasBundles("code.bndl")) << c.what << ": stays loaded after a failed step";
    }
  }
}

// The folder that needs no signature on the phone needs one here. No key is set, so the error has
// to name the CodePublicKey setting.
TEST_F(HotfixHostTest, DesktopContentFolderCountsAsDownloaded) {
  Engine::Host::SetPlatform(Engine::RuntimePlatform::LinuxEditor);
  BuildModule(Module(""), AppFolder());
  EXPECT_NE(FailureOf([] { Game::Hotfix()->LoadHotfixAssembly(); }).find("CodePublicKey"), std::string::npos);
}

TEST_F(HotfixHostTest, MissingPiecesFailLoadingOrEntering) {
  // No bundle at all.
  EXPECT_NE(FailureOf([] { Game::Hotfix()->LoadHotfixAssembly(); }).find("code.bndl"), std::string::npos);

  // A bundle without "Code", and one whose "Code" lacks the symbols key.
  const auto writeBundle = [&](bool withCode, bool withPdbKey) {
    // Writing the bundle directly, without orv-pack, lets a case leave out one piece. Image and
    // symbols are valid in both cases, so the failure comes from the "Code" asset.
    Engine::ContentWriter writer("code.bndl");
    writer.AddAsset("Hotfix.dll", Engine::AssetType::Text, OrvTest::TestModule::WithStart("").Image());
    writer.AddAsset("Hotfix.pdb", Engine::AssetType::Text, OrvTest::TestModule::WithStart("").Symbols());
    if (withCode) {
      std::string data = R"({"key": "Hotfix.dll", "asset": "Hotfix.dll"})";
      // The Hotfix.pdb asset is in the bundle either way; only the collector's reference to it is
      // dropped.
      if (withPdbKey) data += R"(, {"key": "Hotfix.pdb", "asset": "Hotfix.pdb"})";
      writer.AddAsset("Code", Engine::AssetType::Template,
                      R"({"name": "Code", "components": [{"type": "ReferenceCollector", "fields": {"data": [)" + data + "]}}]}");
    }
    writer.WriteBundle((AppFolder() / "code.bndl").string());
  };
  struct Case {
    const char* what;
    bool code;
    bool pdbKey;
    const char* reason;
  };
  // Without a Code asset the second flag is never looked at. `reason` is text the error must
  // contain.
  for (const Case& c : {Case{"no Code asset", false, false, "code"}, Case{"no Hotfix.pdb key", true, false, "Hotfix.pdb"}}) {
    Game::Close();
    RegisterModel();
    resources = Game::Scene()->AddComponent<ResourcesComponent>();
    writeBundle(c.code, c.pdbKey);
    const std::string failure = FailureOf([] { Game::Hotfix()->LoadHotfixAssembly(); });
    EXPECT_NE(failure.find(c.reason), std::string::npos) << c.what << ": " << failure;
    EXPECT_TRUE(resources->HasBundles("code.bndl")) << c.what;
  }

  // No entry type: the loader fails at binding "Start".
  Game::Close();
  RegisterModel();
  resources = Game::Scene()->AddComponent<ResourcesComponent>();
  const fs::path src = root.Path() / "noentry";
  WriteText(src / "OrvHotfix/Init.lua", "return {}");
  WriteText(src / "Other.lua", "return {}");
  // An Init.lua that returns an empty table is enough for orv-pack, which needs the entry file but
  // not a Start function in it.
  ASSERT_EQ(Pack("module '" + src.string() + "' --out '" + AppFolder().string() + "'"), 0);
  // Replace the image with one lacking OrvHotfix.Init.
  {
    OrvTest::TestModule m;
    m.Lua("Other.lua", "return {}");
    Engine::ContentWriter writer("code.bndl");
    writer.AddAsset("Hotfix.dll", Engine::AssetType::Text, m.Image());
    writer.AddAsset("Hotfix.pdb", Engine::AssetType::Text, m.Symbols());
    writer.AddAsset("Code", Engine::AssetType::Template,
                    R"({"name": "Code", "components": [{"type": "ReferenceCollector", "fields": {"data": [)"
                    R"({"key": "Hotfix.dll", "asset": "Hotfix.dll"}, {"key": "Hotfix.pdb", "asset": "Hotfix.pdb"}]}}]})");
    // Written to the same path, so this bundle takes the place of the packed one.
    writer.WriteBundle((AppFolder() / "code.bndl").string());
  }
  // A missing entry type already stops loading, whereas the wrong parameter count below shows up
  // only on entering.
  EXPECT_NE(FailureOf([] { Game::Hotfix()->LoadHotfixAssembly(); }).find("no type \"OrvHotfix.Init\""), std::string::npos);

  // An entry type without a parameterless Start: loading works, entering fails.
  Game::Close();
  RegisterModel();
  resources = Game::Scene()->AddComponent<ResourcesComponent>();
  BuildModule({{"OrvHotfix/Init.lua", "return { Start = function(a, b) end }"}}, AppFolder());
  ASSERT_EQ(FailureOf([] { Game::Hotfix()->LoadHotfixAssembly(); }), "");
  EXPECT_NE(FailureOf([] { Game::Hotfix()->GotoHotfix(); }).find("no static method \"Start\" taking 0"), std::string::npos);
}

// The three steps share one source folder, and each removes the previous fault before adding the
// next: no entry file, then an unknown attribute, then a broken proto. Exit code 1 is checked
// exactly, because a shell that cannot find the program reports 127, which must not pass as a
// refusal.
TEST_F(HotfixHostTest, OrvPackRefusesModulesWithoutEntryOrWithBadAttributes) {
  const fs::path src = root.Path() / "bad";
  WriteText(src / "Game/Thing.lua", "return {}");
  EXPECT_EQ(Pack("module '" + src.string() + "' --out '" + AppFolder().string() + "'"), 1);
  WriteText(src / "OrvHotfix/Init.lua", "--@Evnt(\"x\")\nreturn {}");
  EXPECT_EQ(Pack("module '" + src.string() + "' --out '" + AppFolder().string() + "'"), 1);
  WriteText(src / "OrvHotfix/Init.lua", "return {}");
  WriteText(src / "Bad.proto", "message {");
  EXPECT_EQ(Pack("module '" + src.string() + "' --out '" + AppFolder().string() + "'"), 1);
}

TEST_F(HotfixHostTest, ExceptionInStartKeepsTheHooksSetBeforeIt) {
  BuildModule(Module("Game.Hotfix.Update = function() ticks = (ticks or 0) + 1 end\nerror('boom')"), AppFolder());
  Game::Hotfix()->LoadHotfixAssembly();
  const std::string failure = FailureOf([] { Game::Hotfix()->GotoHotfix(); });
  EXPECT_NE(failure.find("OrvHotfix/Init.lua:5: boom"), std::string::npos) << failure;
  EXPECT_NE(failure.find("5 | error('boom')"), std::string::npos) << failure;
  ASSERT_TRUE(Game::Hotfix()->Update);

  // The start-up object calls the hook from the next frame on.
  Engine::SceneObject* host = Engine::SceneObject::Create("Init");
  auto* init = host->AddComponent<FrameLoop>();
  // Nothing has called the hook so far, so these two updates bring `ticks` to exactly 2.
  init->Update();
  init->Update();
  EXPECT_EQ(OrvTest::Global(Game::Hotfix()->appDomain, "ticks"), "2");
  Engine::SceneObject::Destroy(host);
}

// Hooks can be replaced from inside a running hook. The second update clears Update and installs
// LateUpdate while the frame loop is calling it.
TEST_F(HotfixHostTest, HooksSetAndClearedTakeEffectNextFrame) {
  BuildModule(Module(R"(
    Game.Hotfix.Update = function()
      updates = (updates or 0) + 1
      if updates == 2 then
        Game.Hotfix.Update = nil
        Game.Hotfix.LateUpdate = function() lates = (lates or 0) + 1 end
      end
    end
    Game.Hotfix.OnQuit = function() quit = true end)"),
              AppFolder());
  Game::Hotfix()->LoadHotfixAssembly();
  Game::Hotfix()->GotoHotfix();
  auto domain = Game::Hotfix()->appDomain;
  Engine::SceneObject* host = Engine::SceneObject::Create("Init");
  auto* init = host->AddComponent<FrameLoop>();
  // Frame 1 sets `updates` to 1. Frame 2 sets it to 2 and swaps the hooks, so frames 3 and 4 have
  // no Update to call, while LateUpdate runs in frames 2, 3 and 4.
  for (int frame = 0; frame < 4; ++frame) {
    init->Update();
    init->LateUpdate();
  }
  EXPECT_EQ(OrvTest::Global(domain, "updates"), "2");
  EXPECT_EQ(OrvTest::Global(domain, "lates"), "3");  // set during frame 2's update, called from its late update on
  init->OnApplicationQuit();
  EXPECT_EQ(OrvTest::Global(domain, "quit"), "true");
  Engine::SceneObject::Destroy(host);
}

}  // namespace
