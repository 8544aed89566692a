/*
 * Checks the scene tree: paths and lookup, transforms through parents, instantiation from
 * templates and from live objects, scene loading, and object lifetime. Marker and TextStub are
 * minimal component and asset types, and the fixture registers a reader that fills a Marker from
 * JSON fields. Templates are built with Node, then turned into objects by
 * SceneObject::Instantiate, which looks up components by name and assets through the template's
 * resolver. The scene is global, so it is reset around each test.
 */
#include "platform/engine/loop/Application.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneManager.h"
#include "platform/engine/scene/SceneObject.h"

#include <glm/gtc/epsilon.hpp>
#include <gtest/gtest.h>

using namespace Engine;

namespace {

// A copyable component with fields read from templates.
class Marker : public ComponentOf<Marker> {
 public:
  // Templates refer to the component by this name, so it has to match the "Marker" used in the
  // nodes below.
  static constexpr const char* EngineTypeName = "Marker";
  std::string label;
  int count = 0;
  std::shared_ptr<Asset> target;
};

class TextStub : public Asset {
 public:
  using Asset::Asset;
  AssetType Type() const override { return AssetType::Text; }
};

class SceneObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneManager::Reset();
    Application::Reset();
    // The fields are optional, and a missing one leaves the member's default. This runs before
    // each test, so registering the same type again has to be accepted.
    ComponentRegistry::Register<Marker>([](Marker& m, const boost::json::object& fields, const AssetResolver& resolve) {
      if (const auto* label = fields.if_contains("label")) m.label = std::string(label->as_string());
      if (const auto* count = fields.if_contains("count")) m.count = static_cast<int>(count->as_int64());
      if (const auto* target = fields.if_contains("target")) {
        // Having no resolver counts the same as an asset that is not found: both end in the
        // exception below.
        m.target = resolve ? resolve(target->as_string()) : nullptr;
        if (!m.target) throw std::runtime_error("missing asset " + std::string(target->as_string()));
      }
    });
  }
  void TearDown() override { SceneManager::Reset(); }

  // Builds a template node from its parts; the transform keeps its defaults unless a test sets it
  // afterwards.
  static TemplateNode Node(std::string name, std::vector<TemplateComponent> components = {},
                           std::vector<TemplateNode> children = {}) {
    TemplateNode node;
    node.name = std::move(name);
    node.components = std::move(components);
    node.children = std::move(children);
    return node;
  }
};

TEST_F(SceneObjectTest, TreePathsAndFind) {
  auto* global = SceneObject::Create("Global");
  auto* unit = SceneObject::Create("Unit", global);
  SceneObject::Create("Hero", unit);
  EXPECT_EQ(unit->Path(), "/Global/Unit");
  EXPECT_EQ(SceneObject::Find("/Global/Unit"), unit);
  // The leading slash is optional when searching from the roots.
  EXPECT_EQ(SceneObject::Find("Global/Unit/Hero")->Parent(), unit);
  EXPECT_EQ(global->FindChild("Unit/Hero"), unit->GetChild(0));
  // A path has to name each level, so "/Global/Hero" fails because Hero sits below Unit. Empty
  // paths match nothing.
  for (const char* missing : {"/Nope", "/Global/Hero", "", "/"}) EXPECT_EQ(SceneObject::Find(missing), nullptr) << missing;
}

TEST_F(SceneObjectTest, WorldTransformComposesParents) {
  auto* parent = SceneObject::Create("p");
  parent->localPosition = {10, 0, 0};
  parent->localRotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));  // y is up
  parent->localScale = {2, 2, 2};
  auto* child = SceneObject::Create("c", parent);
  child->localPosition = {1, 0, 0};
  // Scale is applied first, then rotation, then translation: (1, 0, 0) becomes (2, 0, 0), a
  // quarter turn about y gives (0, 0, -2), and the parent's position leads to (10, 0, -2).
  const glm::vec3 world = child->Position();
  EXPECT_TRUE(glm::all(glm::epsilonEqual(world, glm::vec3(10, 0, -2), 1e-4f))) << world.x << "," << world.y << "," << world.z;
  // SetPosition takes world coordinates, so the local position has to be worked out back through
  // the parent's scale and rotation.
  child->SetPosition({0, 5, 0});
  EXPECT_TRUE(glm::all(glm::epsilonEqual(child->Position(), glm::vec3(0, 5, 0), 1e-4f)));
  EXPECT_TRUE(glm::all(glm::epsilonEqual(child->LossyScale(), glm::vec3(2), 1e-6f)));

  auto* other = SceneObject::Create("o");
  const glm::vec3 before = child->Position();
  // The second argument asks to keep the world position, which means the local one is computed
  // anew for the other parent.
  child->SetParent(other, true);
  EXPECT_TRUE(glm::all(glm::epsilonEqual(child->Position(), before, 1e-4f))) << "world position kept";
  // At this point other is the parent of child, so the call would close a loop.
  EXPECT_THROW(other->SetParent(child), std::invalid_argument) << "no cycles";
}

TEST_F(SceneObjectTest, InstantiatingATemplateIsDeepAndResolvesAssets) {
  auto asset = std::make_shared<TextStub>("icon");
  TemplateNode root = Node("Panel", {{"Marker", boost::json::object{{"label", "root"}, {"count", 2}}}},
                           {Node("Button", {{"Marker", boost::json::object{{"label", "child"}, {"target", "icon"}}}})});
  root.children[0].position = {1, 2, 3};
  SceneObjectTemplate original("PanelTemplate", root);
  // The lambda holds its own reference to the asset, and answers null for other names.
  original.resolver = [asset](std::string_view name) -> std::shared_ptr<Asset> { return name == "icon" ? asset : nullptr; };

  auto* a = SceneObject::Instantiate(original);
  auto* b = SceneObject::Instantiate(original);
  ASSERT_NE(a, b);
  auto* button = a->FindChild("Button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->localPosition, glm::vec3(1, 2, 3));
  EXPECT_EQ(button->GetComponent<Marker>()->target, asset);
  a->GetComponent<Marker>()->count = 99;
  // Changing a leaves b at the template's 2. This concerns component fields; the target still
  // points to the very asset the resolver returned.
  EXPECT_EQ(b->GetComponent<Marker>()->count, 2) << "copies share nothing";

  // Copying a live object takes its current values, so c gets 99 and not the template's 2. The
  // children are copied too, with components of their own.
  auto* c = SceneObject::Instantiate(*a);
  EXPECT_EQ(c->GetComponent<Marker>()->count, 99);
  EXPECT_EQ(c->FindChild("Button")->GetComponent<Marker>()->label, "child");
  EXPECT_NE(c->FindChild("Button")->GetComponent<Marker>(), button->GetComponent<Marker>());
}

TEST_F(SceneObjectTest, AFailedInstantiateNamesTheNodeAndLeavesNothing) {
  SceneObjectTemplate broken("Broken", Node("Root", {}, {Node("Child", {{"Unknown", {}}})}));
  const size_t roots = SceneManager::RootObjects().size();
  try {
    SceneObject::Instantiate(broken);
    FAIL();
  } catch (const std::runtime_error& e) {
    // The path in the message begins with the template's name, "Broken", and not with that of its
    // root node, "Root".
    EXPECT_NE(std::string(e.what()).find("Broken/Child, component Unknown"), std::string::npos) << e.what();
  }
  // The root is created before its child fails, so an unchanged count shows that nothing half
  // built stays in the scene.
  EXPECT_EQ(SceneManager::RootObjects().size(), roots);
  // Here the component is known but its asset is not: the template has no resolver, so the Marker
  // reader throws.
  SceneObjectTemplate missing("Missing", Node("Root", {{"Marker", boost::json::object{{"target", "nothing"}}}}));
  EXPECT_THROW(SceneObject::Instantiate(missing), std::runtime_error);
}

TEST_F(SceneObjectTest, SceneLoadsReplaceRootsButKeepMarkedOnes) {
  SceneManager::RegisterScene("Map", std::make_shared<SceneObjectTemplate>("Map", Node("MapRoot")));
  auto* kept = SceneObject::Create("Global");
  kept->DontDestroyOnLoad();
  SceneObject::Create("Lobby");
  auto request = SceneManager::LoadSceneAsync("Map");
  std::vector<float> progress;
  // Loading advances only through SceneManager::Update. The limit of ten frames makes a load that
  // never finishes fail the test instead of hanging it.
  for (int frame = 0; frame < 10 && !request->isDone(); ++frame) {
    SceneManager::Update();
    progress.push_back(request->progress());
  }
  ASSERT_TRUE(request->isDone());
  EXPECT_TRUE(request->error().empty());
  EXPECT_GT(progress.size(), 1u) << "the load takes several frames";
  EXPECT_LT(progress.front(), 1.0f);
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(SceneManager::ActiveSceneName(), "Map");
  EXPECT_EQ(SceneObject::Find("/Lobby"), nullptr);
  EXPECT_EQ(SceneObject::Find("/Global"), kept);
  EXPECT_NE(SceneObject::Find("/MapRoot"), nullptr);

  auto unknown = SceneManager::LoadSceneAsync("Nowhere");
  for (int frame = 0; frame < 10 && !unknown->isDone(); ++frame) SceneManager::Update();
  // An unknown scene is reported through the request's error and not by an exception.
  EXPECT_EQ(unknown->error(), "scene Nowhere is not known");
}

TEST_F(SceneObjectTest, HandlesExpireWhenTheObjectIsDestroyed) {
  auto* object = SceneObject::Create("temp");
  SceneObject::Create("child", object);
  std::weak_ptr<SceneObject> handle = object->WeakHandle();
  SceneObject::Destroy(object);
  // Nothing else may keep the object alive: the weak handle expires as soon as Destroy returns,
  // without waiting for a frame.
  EXPECT_TRUE(handle.expired());
  EXPECT_EQ(SceneObject::Find("/temp"), nullptr);
}

// Compares two ways to a world position: Position() and the translation of the composed matrix.
// Rotations combined with uneven scales make the order of the steps matter, and the 70-level chain
// lets small errors add up.
TEST_F(SceneObjectTest, WorldPositionsMatchTheComposedMatricesThroughRotatedScaledParents) {
  for (int depth : {3, 70}) {
    SceneObject* parent = nullptr;
    for (int level = 0; level < depth; ++level) {
      parent = SceneObject::Create("level" + std::to_string(level), parent);
      parent->localPosition = {1.0f, -0.5f, 0.25f * static_cast<float>(level % 3)};
      parent->localRotation = glm::angleAxis(glm::radians(10.0f + 7.0f * static_cast<float>(level % 5)),
                                             glm::normalize(glm::vec3(1, 2, 3)));
      parent->localScale = level % 2 == 0 ? glm::vec3(1.5f, 1.0f, 0.75f) : glm::vec3(1.0f);
    }
    SceneObject* leaf = SceneObject::Create("leaf", parent);
    leaf->localPosition = {0.3f, 0.7f, -1.1f};
    // Matrices are stored by column in glm, so index 3 is the translation.
    const glm::vec3 byMatrix(leaf->LocalToWorldMatrix()[3]);
    // Rounding errors grow with the size of the coordinates, so the tolerance does too; the
    // constant part covers positions near the origin.
    const float tolerance = 1e-4f * glm::length(byMatrix) + 1e-4f;
    EXPECT_LT(glm::distance(leaf->Position(), byMatrix), tolerance) << depth;
    leaf->SetPosition({4, 5, 6});
    EXPECT_LT(glm::distance(leaf->Position(), glm::vec3(4, 5, 6)), tolerance) << depth;
    // Removes the chain before the next depth uses the same names again. The pointers into it are
    // invalid from here on, and the next round starts from a null parent.
    SceneManager::Reset();
  }
}

}  // namespace
