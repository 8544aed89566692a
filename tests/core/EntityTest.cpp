/*
 * Checks how components live under an entity: creation through the factory, attachment to a
 * parent, lookup by type, disposal into the pool, and the separate list of persisted children. The
 * fixture empties a shared journal and registers a module of awake and destroy systems, after
 * which each test drives small component types through the framework. Those systems write what
 * they see into fields of the component or into the journal, so a test can assert afterwards what
 * was true at the moment a system ran.
 */
#include "core/ComponentFactory.h"
#include "core/Persistence.h"
#include "core/Scene.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvModel;

namespace {

// Filled by the destroy systems and read by the tests. It sits at namespace scope and outlasts a
// single test, so SetUp has to empty it.
std::vector<std::string> journal;

class Base : public Component {};
class Derived : public Base {};

// Records what it sees of its parent while it wakes.
class Probe : public Component {
 public:
  // Both defaults are the opposite of what an awake under an entity is expected to leave, so an
  // awake that never ran can't pass for a correct one.
  Component* parentAtAwake = nullptr;
  bool foundInParentAtAwake = true;
};

class ProbeAwakeSystem : public AwakeSystem<Probe> {
 public:
  void Awake(Probe* self) override {
    self->parentAtAwake = self->Parent();
    auto* entity = self->GetEntity();
    // A probe created without an entity also ends up with false here, so the flag means something
    // only together with `parentAtAwake`.
    self->foundInParentAtAwake = entity != nullptr && entity->GetComponent<Probe>() != nullptr;
  }
};

class ProbeDestroySystem : public DestroySystem<Probe> {
 public:
  void Destroy(Probe* self) override {
    // The pool count is taken while the destroy system runs, which shows whether the instance was
    // already queued for reuse at that point.
    journal.push_back(std::string("destroy:probe disposed=") + (self->IsDisposed() ? "yes" : "no") +
                      " pooled=" + std::to_string(Game::ObjectPool()->QueuedCount(TypeInfo::Of<Probe>())));
  }
};

// A child whose disposal throws.
class Fragile : public Component {
 public:
  // The base disposal runs before the throw, so the instance is already marked disposed when the
  // exception leaves. A second call returns at the guard and throws nothing.
  void Dispose() override {
    if (IsDisposed()) return;
    Component::Dispose();
    throw Exception("fragile child failed to dispose");
  }
};

class Persisted : public Component, public ISerializeToEntity {};

class Owner : public Entity {};
// Records how many children the owner still holds, which shows whether its own destroy ran before
// or after theirs.
class OwnerDestroySystem : public DestroySystem<Owner> {
 public:
  void Destroy(Owner* self) override {
    journal.push_back("destroy:owner children=" + std::to_string(self->ComponentDict().size()));
  }
};

// Base, Derived, Fragile and Persisted get no systems, so they add nothing to the journal.
Assembly TestModule() {
  Assembly module("EntityTest");
  module.Register<ProbeAwakeSystem>(ObjectSystemAttribute())
      .Register<ProbeDestroySystem>(ObjectSystemAttribute())
      .Register<OwnerDestroySystem>(ObjectSystemAttribute());
  return module;
}

class EntityTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    journal.clear();
    RegisterModule(TestModule());
  }
};

TEST_F(EntityTest, DisposeTwiceDoesNothingAndMarksDisposed) {
  auto* probe = ComponentFactory::Create<Probe>();
  // The id must be saved first, because disposal sets it to 0 and the later lookup needs the old
  // value.
  const int64_t id = probe->InstanceId();
  ASSERT_NE(id, 0);
  EXPECT_EQ(Game::EventSystem()->Get(id), probe);
  probe->Dispose();
  probe->Dispose();
  EXPECT_TRUE(probe->IsDisposed());
  EXPECT_EQ(probe->InstanceId(), 0);
  EXPECT_EQ(Game::EventSystem()->Get(id), nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"destroy:probe disposed=yes pooled=0"}))
      << "destroy systems run once, on a disposed instance not yet back in the pool";
  EXPECT_EQ(Game::ObjectPool()->QueuedCount(TypeInfo::Of<Probe>()), 1u) << "back once the disposal is over";
}

TEST_F(EntityTest, RecycledInstanceComesBackWithNewIdAndKeepsItsFields) {
  auto* owner = Game::Scene()->AddComponent<Owner>();
  auto* first = owner->AddComponent<Probe>();
  const int64_t firstId = first->InstanceId();
  // Removal disposes the probe and leaves it as the one queued instance of its type, so the next
  // Create has to return it.
  owner->RemoveComponent<Probe>();
  EXPECT_EQ(first->Parent(), owner) << "a disposed child keeps its parent";

  auto* again = ComponentFactory::Create<Probe>();
  EXPECT_EQ(again, first) << "the pool hands back the same instance";
  EXPECT_NE(again->InstanceId(), firstId);
  // The second life was created without a parent, yet the old one still shows. An awake system
  // must therefore set every field it relies on.
  EXPECT_EQ(again->Parent(), owner) << "fetching resets no field";
  EXPECT_EQ(Game::EventSystem()->Get(again->InstanceId()), again);
}

TEST_F(EntityTest, ChildHasParentDuringAwakeButIsNotInTheTableYet) {
  auto* owner = Game::Scene()->AddComponent<Owner>();
  auto* probe = owner->AddComponent<Probe>();
  EXPECT_EQ(probe->parentAtAwake, owner);
  EXPECT_FALSE(probe->foundInParentAtAwake);
  EXPECT_EQ(owner->GetComponent<Probe>(), probe);
}

TEST_F(EntityTest, LookupIsByExactConcreteType) {
  auto* owner = Game::Scene()->AddComponent<Owner>();
  auto* derived = owner->AddComponent<Derived>();
  EXPECT_EQ(owner->GetComponent<Derived>(), derived);
  EXPECT_EQ(owner->GetComponent<Base>(), nullptr);
  // Adding Base beside Derived is no duplicate, since each concrete type has its own key in the
  // table.
  auto* base = owner->AddComponent<Base>();
  EXPECT_EQ(owner->GetComponent<Base>(), base);
  EXPECT_EQ(owner->GetComponents().size(), 2u);
}

TEST_F(EntityTest, DuplicateAddFailsWithIdAndTypeNameAndCreatesNothing) {
  auto* owner = ComponentFactory::CreateWithId<Owner>(42);
  owner->AddComponent<Probe>();
  // Counted after the first, valid add, so an equal count at the end proves that none of the three
  // refused adds left a registration behind.
  const size_t registered = Game::EventSystem()->ComponentCount();
  try {
    owner->AddComponent<Probe>();
    FAIL() << "expected the duplicate-add exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "AddComponent, component already exist, id: 42, component: Probe");
  }
  // The run-time type form and the existing-instance form must refuse a duplicate just as the
  // template form does.
  EXPECT_THROW(owner->AddComponent(TypeInfo::Of<Probe>()), Exception);
  EXPECT_THROW(owner->AddComponent(MakeRef<Probe>()), Exception);
  EXPECT_EQ(Game::EventSystem()->ComponentCount(), registered);
  EXPECT_EQ(owner->ComponentDict().size(), 1u);
}

TEST_F(EntityTest, RemoveOfAnAbsentTypeDoesNothing) {
  auto* owner = Game::Scene()->AddComponent<Owner>();
  auto* probe = owner->AddComponent<Probe>();
  owner->RemoveComponent<Derived>();
  EXPECT_EQ(owner->GetComponent<Probe>(), probe);
  EXPECT_FALSE(probe->IsDisposed());
}

TEST_F(EntityTest, DisposingAnEntityRunsItsOwnDestroyFirstAndSurvivesAThrowingChild) {
  auto* owner = Game::Scene()->AddComponent<Owner>();
  auto* fragile = owner->AddComponent<Fragile>();
  auto* probe = owner->AddComponent<Probe>();
  auto* derived = owner->AddComponent<Derived>();
  // The exception from Fragile must not leave this call: it is logged, and the remaining children
  // are still disposed.
  owner->Dispose();
  EXPECT_TRUE(fragile->IsDisposed());
  EXPECT_TRUE(probe->IsDisposed());
  EXPECT_TRUE(derived->IsDisposed());
  EXPECT_TRUE(owner->ComponentDict().empty());
  EXPECT_TRUE(owner->components.empty());
  ASSERT_FALSE(journal.empty());
  // Three children at this point means the owner's destroy ran before any of them was detached.
  // Just the first entry is compared, because Probe's destroy system writes one too.
  EXPECT_EQ(journal.front(), "destroy:owner children=3");
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "fragile child failed to dispose"));
}

TEST_F(EntityTest, RuntimeTypeAddAndPersistedChildren) {
  auto* owner = Game::Scene()->AddComponent<Owner>();
  Component* probe = owner->AddComponent(TypeInfo::Of<Probe>());
  EXPECT_EQ(probe->Parent(), owner);
  EXPECT_EQ(static_cast<Probe*>(probe)->parentAtAwake, owner) << "awake ran for the run-time form";
  auto* persisted = owner->AddComponent<Persisted>();
  ASSERT_EQ(owner->components.size(), 1u) << "only ISerializeToEntity children are persisted";
  EXPECT_EQ(owner->components[0].get(), persisted);
  // Removal has to take the child out of the persisted list as well as out of the type table.
  owner->RemoveComponent<Persisted>();
  EXPECT_TRUE(owner->components.empty());
}

TEST_F(EntityTest, AddingAnExistingInstanceNeitherWakesNorRegistersIt) {
  auto* owner = Game::Scene()->AddComponent<Owner>();
  Ref<Probe> loose = MakeRef<Probe>();
  // This form sets the parent and nothing more: `parentAtAwake` keeps its null default, and the
  // event system can't find the instance by its id.
  owner->AddComponent(loose);
  EXPECT_EQ(loose->Parent(), owner);
  EXPECT_EQ(loose->parentAtAwake, nullptr);
  EXPECT_EQ(Game::EventSystem()->Get(loose->InstanceId()), nullptr);
}

TEST_F(EntityTest, EndInitRebuildsTheTableAndStopsAtADuplicate) {
  auto entity = MakeRef<Owner>();
  auto first = MakeRef<Persisted>();
  auto duplicate = MakeRef<Persisted>();
  auto other = MakeRef<Probe>();
  // The probe stands last on purpose. The walk accepts `first`, fails on the second Persisted and
  // never reaches the probe, though it stays in the list.
  entity->components = {first, duplicate, other};
  entity->EndInit();
  EXPECT_EQ(entity->GetComponent<Persisted>(), first.get());
  EXPECT_EQ(first->Parent(), entity.get());
  EXPECT_EQ(entity->GetComponent<Probe>(), nullptr) << "the rebuild ends at the duplicate";
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "same key"));
}

TEST_F(EntityTest, SceneHasItsOwnParentSceneAndName) {
  auto child = MakeRef<Scene>(7);
  child->SetParent(Game::Scene());
  child->Name = "Map";
  EXPECT_EQ(child->Id, 7);
  EXPECT_EQ(child->Parent(), Game::Scene());
  // The same object answers differently through a base pointer, so Scene's Parent hides the one in
  // Component and doesn't override it. The static type of the pointer decides which parent is
  // read.
  EXPECT_EQ(static_cast<Component*>(child.get())->Parent(), nullptr) << "no owning component";
}

TEST_F(EntityTest, ReferencesToDisposedComponentsStayValidUntilTheRegistryCloses) {
  // A caller may keep a pointer to a component and check IsDisposed later: the pool keeps the
  // instance alive, and a Ref keeps it alive past Game::Close.
  auto* owner = Game::Scene()->AddComponent<Owner>();
  Ref<Probe> kept(owner->AddComponent<Probe>());
  owner->Dispose();
  EXPECT_TRUE(kept->IsDisposed());
  EXPECT_EQ(kept->Parent(), owner) << "a disposed child keeps its parent while the parent lives";
  // The raw `owner` pointer isn't used after this call, since the parent doesn't outlive the pool.
  // `kept` holds its own reference and can still be read.
  Game::Close();
  EXPECT_TRUE(kept->IsDisposed());
  EXPECT_EQ(kept->Parent(), nullptr) << "the parent went with the pool; the reference reads as null";
}

TEST_F(EntityTest, PersistenceTakesTheIdWhenSetAndOnlyPersistedChildren) {
  auto entity = MakeRef<Owner>();
  entity->Id = 0;
  EXPECT_FALSE(Persistence::DocumentId(*entity).has_value()) << "an id of 0 is left out";
  entity->Id = 42;
  EXPECT_EQ(Persistence::DocumentId(*entity), 42);
  EXPECT_FALSE(Persistence::DocumentId(Probe()).has_value()) << "a plain component has no document id";

  auto* owner = Game::Scene()->AddComponent<Owner>();
  owner->AddComponent<Probe>();
  auto* persisted = owner->AddComponent<Persisted>();
  const auto* children = Persistence::PersistedChildren(*owner);
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->size(), 1u);
  EXPECT_EQ((*children)[0].get(), persisted);
  // A component that is no entity gives a null pointer, not an empty list, so callers must check
  // before they dereference.
  EXPECT_EQ(Persistence::PersistedChildren(*persisted), nullptr);

  // A reader fills the persisted children and completes the entity.
  auto read = MakeRef<Owner>();
  // Pushing into the list directly bypasses AddComponent, so the type table learns of the child
  // when AfterRead runs.
  read->components.push_back(MakeRef<Persisted>());
  Persistence::AfterRead(*read);
  EXPECT_NE(read->GetComponent<Persisted>(), nullptr);
}

}  // namespace
