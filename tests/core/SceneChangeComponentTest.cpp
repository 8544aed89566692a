/*
 * Drives a scene change from request to completion. The component starts a load named after the
 * scene type, Process turns its progress into a number up to 100, and the awaiting coroutine goes
 * on only when Finish is called. SceneManager keeps state between tests, so it is reset both
 * before and after each one.
 */
#include "core/SceneChangeComponent.h"
#include "core/Scene.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

using namespace OrvModel;

namespace {

class SceneChangeComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    Engine::SceneManager::Reset();
    Engine::SceneManager::RegisterScene("Map", nullptr);
  }
  void TearDown() override {
    Engine::SceneManager::Reset();
    FrameworkFixture::TearDown();
  }
};

TEST_F(SceneChangeComponentTest, LoadsTheSceneNamedAfterTheTypeAndCompletesOnFinish) {
  auto* change = Game::Scene()->AddComponent<SceneChangeComponent>();
  EXPECT_EQ(change->Process(), 0) << "no load started";
  bool finished = false;
  auto wait = [&]() -> Task<> { finished = co_await change->ChangeSceneAsync(SceneType::Map); };
  wait().Detach();
  // The coroutine already ran to its await inside wait(), so the operation exists; the lines below
  // dereference it.
  ASSERT_TRUE(change->loadMapOperation);
  EXPECT_EQ(change->loadMapOperation->sceneName(), "Map");
  std::vector<int> process;
  while (!change->loadMapOperation->isDone()) {
    Engine::SceneManager::Update();
    // Sampled after each Update, so the last entry belongs to the finished load.
    process.push_back(change->Process());
  }
  EXPECT_EQ(process.back(), 100);
  EXPECT_LT(process.front(), 100);
  EXPECT_EQ(Engine::SceneManager::ActiveSceneName(), "Map");
  EXPECT_FALSE(finished) << "nothing completes the wait but Finish";
  change->Finish();
  EXPECT_TRUE(finished);
  change->Finish();  // a second call does nothing
}

}  // namespace
