/*
 * Checks when a disposed component goes back to the object pool and when it may be handed out
 * again. The fixture registers the two systems below for each test, and the hooks let a test run
 * code in the middle of a disposal. An instance is queued once its disposal has finished and no
 * Ref holds it any more; Queued() shows that moment for PooledOwner.
 */
#include "core/ComponentFactory.h"
#include "core/Scene.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace OrvModel;

namespace {

// Runs a hook at one moment of its disposal.
std::function<void()> onOwnerDestroy;
// This hook and the one above are globals, so the destroy system and the child can reach them
// without being given anything. The fixture clears them around each test, because the lambdas
// stored here refer to locals of the test.
std::function<void()> onChildDispose;

class PooledOwner : public Entity {};
class PooledOwnerDestroySystem : public DestroySystem<PooledOwner> {
 public:
  void Destroy(PooledOwner*) override {
    if (onOwnerDestroy) onOwnerDestroy();
  }
};

// A child that calls out after its base disposal, as a session's callback component does.
class CallingChild : public Component {
 public:
  void Dispose() override {
    // A repeated call must end here, or the hook would run a second time.
    if (IsDisposed()) return;
    // Holds the instance through the hook: once the base disposal is done, it could otherwise go
    // to the pool while this method is still running on it.
    Ref<CallingChild> keep(this);
    Component::Dispose();
    if (onChildDispose) onChildDispose();
  }
};

// A component with a per-frame system: the event system's queue keeps an entry for it.
class Ticking : public Component {};
class TickingUpdateSystem : public UpdateSystem<Ticking> {
 public:
  void Update(Ticking*) override {}
};

class ObjectPoolTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    onOwnerDestroy = nullptr;
    onChildDispose = nullptr;
    Assembly module("ObjectPoolTest");
    module.Register<PooledOwnerDestroySystem>(ObjectSystemAttribute())
        .Register<TickingUpdateSystem>(ObjectSystemAttribute());
    RegisterModule(std::move(module));
  }
  void TearDown() override {
    onOwnerDestroy = nullptr;
    onChildDispose = nullptr;
    FrameworkFixture::TearDown();
  }
  size_t Queued() const { return Game::ObjectPool()->QueuedCount(TypeInfo::Of<PooledOwner>()); }
};

TEST_F(ObjectPoolTest, AnEntityReopenedDuringItsOwnDisposalIsAnotherInstance) {
  // The same type is created again from each moment of the entity's disposal.
  for (const char* moment : {"own destroy system", "child disposal"}) {
    SCOPED_TRACE(moment);
    auto* owner = ComponentFactory::Create<PooledOwner>();
    owner->AddComponent<CallingChild>();
    PooledOwner* reopened = nullptr;
    // 99 is a count the pool will not have here, so the later check for 0 also fails if the hook
    // never ran.
    size_t queuedMeanwhile = 99;
    auto reopen = [&] {
      queuedMeanwhile = Queued();
      reopened = ComponentFactory::Create<PooledOwner>();
    };
    onOwnerDestroy = std::string(moment) == "own destroy system" ? std::function<void()>(reopen) : nullptr;
    onChildDispose = std::string(moment) == "child disposal" ? std::function<void()>(reopen) : nullptr;

    owner->Dispose();
    // Cleared before reopened is disposed, as that disposal would otherwise run the hook again and
    // create another entity.
    onOwnerDestroy = nullptr;
    onChildDispose = nullptr;
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened, owner) << "the pool handed out the entity that was still being disposed";
    EXPECT_EQ(queuedMeanwhile, 0u) << "nothing is in the pool while the disposal runs";
    EXPECT_TRUE(owner->IsDisposed());
    EXPECT_FALSE(reopened->IsDisposed());
    EXPECT_TRUE(owner->ComponentDict().empty()) << "the disposal finished on the old instance";
    EXPECT_EQ(Queued(), 1u) << "the finished entity is back in the pool";
    // This takes owner out of the pool again. The Dispose below then queues reopened, which the
    // next round's first Create takes, so that round also starts its disposal with an empty queue.
    EXPECT_EQ(ComponentFactory::Create<PooledOwner>(), owner) << "and is handed out next";
    reopened->Dispose();
  }
}

TEST_F(ObjectPoolTest, AHeldInstanceStaysOutOfThePoolUntilItsLastReferenceGoes) {
  auto* first = ComponentFactory::Create<PooledOwner>();
  Ref<PooledOwner> held(first);
  first->Dispose();
  EXPECT_EQ(Queued(), 0u);
  auto* second = ComponentFactory::Create<PooledOwner>();
  EXPECT_NE(second, first) << "a held, disposed instance is never handed out again";
  EXPECT_TRUE(first->IsDisposed());
  // The disposal ended long before; dropping the last reference is what queues the instance.
  held.reset();
  EXPECT_EQ(Queued(), 1u);
  EXPECT_EQ(ComponentFactory::Create<PooledOwner>(), first);
}

TEST_F(ObjectPoolTest, AQueuedEntryDoesNotKeepADisposedComponentFromThePool) {
  auto* ticking = Game::Scene()->AddComponent<Ticking>();
  Game::Scene()->RemoveComponent<Ticking>();
  EXPECT_EQ(Game::ObjectPool()->QueuedCount(TypeInfo::Of<Ticking>()), 1u) << "back before the next update pass";
  EXPECT_EQ(Game::Scene()->AddComponent<Ticking>(), ticking);
  Game::EventSystem()->Update();  // the stale entry of the first use drops out
  // The instance is in its second use by now, so dropping the entry of the first use must not
  // touch it.
  EXPECT_FALSE(ticking->IsDisposed());
}

TEST_F(ObjectPoolTest, AnInstanceReleasedAfterTheRegistryClosedIsNotRecycledIntoTheNextOne) {
  Ref<PooledOwner> held(Game::Scene()->AddComponent<PooledOwner>());
  // Close disposes the component, but held keeps its memory, so the release comes only after the
  // registry it was created in has closed.
  Game::Close();
  EXPECT_TRUE(held->IsDisposed());
  Game::ObjectPool();  // the next registry's pool
  held.reset();        // deleted (ASan would report a leak or a use after free otherwise)
  EXPECT_EQ(Queued(), 0u);
}

}  // namespace
