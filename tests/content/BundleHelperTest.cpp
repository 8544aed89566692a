/*
 * Runs BundleHelper::DownloadBundle against a temporary content folder and checks what it did, and
 * in what order, through a shared journal of strings. The fixture registers two event handlers
 * that append to the journal, adds a ResourcesComponent to the game scene and points the engine
 * host at the folder. A test may write a StreamingAssets bundle first, then starts Run detached
 * and reads the journal, the failure flag and the static manifest object. No test steps frames, so
 * the checks rely on the download having finished or failed by the time Detach returns.
 */
#include "content/BundleHelper.h"
#include "content/ContentTypes.h"
#include "content/LoadingEvents.h"
#include "content/ResourcesComponent.h"
#include "core/EventAttribute.h"
#include "core/EventProxy.h"
#include "core/Scene.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/host/Host.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace OrvModel;

namespace {

// Both event handlers and Run append here, so positions show the order of steps. It lives longer
// than a single test, which is why SetUp clears it.
std::vector<std::string> journal;

class BundleHelperTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    journal.clear();
    // The process id keeps test processes that run side by side out of each other's folder; a
    // folder left by an earlier run with the same id is removed next.
    folder = std::filesystem::temp_directory_path() / ("orv-bundlehelper-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Engine::Host::Reset();
    Engine::Host::SetPlatform(Engine::RuntimePlatform::LinuxEditor);
    Engine::Host::SetContentFolder(folder.string());
    Assembly module = ContentResourceTypes();
    module.Register<LoadingFinishEvent_RemoveLoadingUI>(EventAttribute("LoadingFinish"));
    RegisterModule(std::move(module));
    // The UI's handler opens the update form; here a stand-in records that the event ran.
    Game::EventSystem()->RegisterEvent("LoadingBegin", MakeRef<EventProxy>([](std::vector<std::any>&) {
      journal.push_back("form opened");
    }));
    Game::EventSystem()->RegisterEvent("LoadingFinish", MakeRef<EventProxy>([](std::vector<std::any>&) {
      journal.push_back("loading finished");
    }));
    Game::Scene()->AddComponent<ResourcesComponent>();
  }
  void TearDown() override {
    // The manifest is a static member, so without this reset it would carry over into the next
    // test.
    ResourcesComponent::BundleManifestObject.reset();
    FrameworkFixture::TearDown();
    std::filesystem::remove_all(folder);
  }

  void WriteManifestBundle(Engine::AssetType type) {
    Engine::ContentWriter writer("StreamingAssets");
    // The asset is named StreamingAssets whatever its type, so with Text the lookup by name can
    // still succeed and the type is what fails.
    const std::string payload = type == Engine::AssetType::BundleManifest
                                    ? Engine::ContentWriter::ManifestPayload({{"a.bndl", {"b.bndl"}}, {"b.bndl", {}}})
                                    : std::string("not a manifest");
    writer.AddAsset("StreamingAssets", type, payload);
    writer.WriteBundle((folder / "StreamingAssets").string());
  }

  // Turns an exception into a flag and a journal entry, since nobody awaits the detached task. The
  // pointer is used after the await, so the flag must live until the coroutine ends.
  Task<> Run(bool* failed) {
    try {
      co_await BundleHelper::DownloadBundle();
    } catch (const std::exception& e) {
      *failed = true;
      journal.push_back(std::string("failed: ") + e.what());
    }
  }

  std::filesystem::path folder;
};

TEST_F(BundleHelperTest, OpensTheFormKeepsTheManifestThenFinishes) {
  WriteManifestBundle(Engine::AssetType::BundleManifest);
  bool failed = false;
  Run(&failed).Detach();
  EXPECT_FALSE(failed);
  EXPECT_EQ(journal, (std::vector<std::string>{"form opened", "loading finished"}));
  ASSERT_TRUE(ResourcesComponent::BundleManifestObject);
  EXPECT_EQ(ResourcesComponent::BundleManifestObject->GetDirectDependencies("a.bndl"), (std::vector<std::string>{"b.bndl"}));
}

TEST_F(BundleHelperTest, AMissingManifestBundleFailsAndLoadingFinishIsNotRaised) {
  bool failed = false;
  Run(&failed).Detach();
  EXPECT_TRUE(failed);
  // No bundle was written, so the journal holds the form entry and the failure; a raised
  // LoadingFinish would add a third entry.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0], "form opened");
  EXPECT_NE(journal[1].find("failed: "), std::string::npos);
  EXPECT_FALSE(ResourcesComponent::BundleManifestObject);
}

TEST_F(BundleHelperTest, AManifestAssetOfAnotherTypeIsAConversionFailure) {
  WriteManifestBundle(Engine::AssetType::Text);
  bool failed = false;
  Run(&failed).Detach();
  EXPECT_TRUE(failed);
  EXPECT_NE(journal.back().find("to type 'BundleManifest'"), std::string::npos) << journal.back();
}

}  // namespace
