/*
 * Checks how behaviour trees are built from bundled templates, hand-made scene objects and single
 * node prototypes, and how the pieces around them act: argument dictionary, text form, type
 * predicates and holder components. The fixture registers the behaviour types plus two test nodes,
 * adds a BehaviorTreeComponent to the root scene and opens the test bundle; the plain TEST cases
 * do without it. Build failures are compared by message, usually flattened through the chain of
 * inner exceptions, so a changed wording or an extra wrapping layer shows up here.
 */
#include "behavior/BTTypeComponents.h"
#include "behavior/BTTypeManager.h"
#include "behavior/BehaviorNodeConfig.h"
#include "behavior/BehaviorTreeComponent.h"
#include "behavior/BehaviorTreeConfig.h"
#include "behavior/BehaviorTreeInOutConstrain.h"
#include "behavior/BehaviorTreeText.h"
#include "behavior/BehaviorTypes.h"
#include "behavior/CreateUIEffect.h"
#include "behavior/NodeAttribute.h"
#include "behavior/NodeFieldAttributes.h"
#include "behavior/TypeHelper.h"
#include "behavior/UIScale.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "orv/Model.h"
#include "platform/engine/content/AudioClip.h"
#include "platform/engine/content/ContentBundle.h"
#include "platform/engine/content/Texture.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "support/FrameworkFixture.h"

#include <boost/describe/class.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace OrvModel;

namespace {

// Holds engine-object arrays, to show their conversion into typed arrays.
class Effects : public Node {
 public:
  using Node::Node;
  std::vector<std::shared_ptr<Engine::SceneObjectTemplate>> effects;
  std::vector<std::shared_ptr<Engine::AudioClip>> clips;

 protected:
  bool Run(BehaviorTree&, BTEnv&) override { return true; }

 private:
  // The macro's lists are bases, then public, protected and private members; both arrays are
  // public and so stand in the second. The names given here are the ones reflection sees.
  BOOST_DESCRIBE_CLASS(Effects, (Node), (effects, clips), (), ())
};

// Records the scene each node's EndInit received and the order nodes were built in.
std::vector<std::pair<int64_t, Scene*>> endInits;
class Probe : public Node {
 public:
  using Node::Node;
  void EndInit(Scene* scene) override { endInits.emplace_back(Id(), scene); }

 protected:
  bool Run(BehaviorTree&, BTEnv&) override { return true; }
};

namespace other {
// A second node type with the short name of a built-in one.
class Selector : public Node {
 public:
  using Node::Node;

 protected:
  bool Run(BehaviorTree&, BTEnv&) override { return true; }
};
}  // namespace other

// Joins the messages of an exception and its causes, outermost first, with " | " between them: an
// error "A" wrapping "B" gives "A | B". The recursion ends at an exception that is not an OrvModel
// Exception or that carries no inner one. Causes are expected to derive from std::exception.
std::string InnerMessages(const std::exception& e) {
  std::string text = e.what();
  if (const auto* own = dynamic_cast<const Exception*>(&e); own != nullptr && own->InnerException()) {
    // A stored exception pointer can be looked into only by throwing it again, hence the nested
    // try.
    try {
      std::rethrow_exception(own->InnerException());
    } catch (const std::exception& inner) {
      text += " | " + InnerMessages(inner);
    }
  }
  return text;
}

class BehaviorTreeComponentTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // The list lives at namespace scope and outlasts a test, so entries of an earlier test would
    // otherwise be counted in the next.
    endInits.clear();
    RegisterEngineComponents();
    Assembly types = BehaviorTypes();
    // Effects and Probe join the built-in node types so that templates and hand-built
    // configurations can name them.
    types.Register<Effects>(NodeAttribute::For<Effects>(NodeClassifyType::Action, ""));
    types.Register<Probe>(NodeAttribute::For<Probe>(NodeClassifyType::Action, ""));
    RegisterModule(std::move(types));
    trees = Game::Scene()->AddComponent<BehaviorTreeComponent>();
    std::string error;
    bundle = Engine::ContentBundle::LoadFromFile(std::string(ORV_BT_CONTENT_DIR) + "/trees.bndl", &error);
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // the bundle unchecked.
    ASSERT_TRUE(bundle) << error;
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, in which case the bundle is still null.
    if (bundle) bundle->Unload(true);
    FrameworkFixture::TearDown();
  }

  // Fetches a template by name. The fatal ASSERT macros need a function returning void, so a
  // missing asset is reported with EXPECT, and the null is handed on to the caller.
  std::shared_ptr<Engine::SceneObjectTemplate> Template(const char* name) {
    auto asset = bundle->LoadAsset<Engine::SceneObjectTemplate>(name);
    EXPECT_TRUE(asset) << name;
    return asset;
  }

  BehaviorTreeComponent* trees = nullptr;
  std::shared_ptr<Engine::ContentBundle> bundle;
};

// Follows one bundled template through building and running. The tree has a root whose first child
// is a sequence, and the sequence holds a UIScale, a CreateUIEffect and an Effects node in that
// order.
TEST_F(BehaviorTreeComponentTest, ATreeFromABundleIsBuiltWithItsArgumentsAndRuns) {
  Ref<BehaviorTree> tree = trees->CreateTree(Game::Scene(), 42, Template("Patrol"));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->Id, 42);
  EXPECT_EQ(tree->Discription(), "巡逻");
  EXPECT_EQ(tree->Scene(), Game::Scene());

  // The bounds-checked at() turns a tree of the wrong shape into a test failure by exception
  // instead of an undefined read.
  Node& sequence = *tree->node->GetChildren().at(0);
  auto* scale = dynamic_cast<UIScale*>(sequence.GetChildren().at(0).get());
  ASSERT_NE(scale, nullptr);
  // 1.5 has an exact binary form, so comparing floats for equality is sound here.
  EXPECT_EQ(scale->scale, 1.5f);
  EXPECT_EQ(scale->aaaa, AAAA::CCCC);  // member name; "noSuchField" was ignored
  EXPECT_EQ(scale->Description(), "放大");
  auto* effect = dynamic_cast<CreateUIEffect*>(sequence.GetChildren().at(1).get());
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->effect);
  EXPECT_EQ(effect->effect->Name(), "Sparkle");
  auto* effects = dynamic_cast<Effects*>(sequence.GetChildren().at(2).get());
  ASSERT_NE(effects, nullptr);
  ASSERT_EQ(effects->effects.size(), 3u);  // a new typed array of three templates
  EXPECT_EQ(effects->effects[2]->Name(), "Ring");
  ASSERT_EQ(effects->clips.size(), 1u);
  EXPECT_EQ(effects->clips[0]->Name(), "Click");

  BTEnv env;
  EXPECT_TRUE(tree->Run(env));
  // Five visits in order: the root, the sequence, then its three children. Had a child before the
  // last returned false, the sequence would have stopped and the path would be shorter.
  EXPECT_EQ(*tree->PathList, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(log.Contains(LogSeverity::Information, "创建UI特效: Sparkle"));
}

// The second call passes another scene and another id, yet gets the first tree back: neither
// argument takes part in the cache lookup, which goes by the template alone.
TEST_F(BehaviorTreeComponentTest, TheCacheReturnsTheFirstTreeBuiltForATemplate) {
  auto patrol = Template("Patrol");
  Ref<BehaviorTree> first = trees->CreateTree(Game::Scene(), 1, patrol);
  Ref<BehaviorTree> second = trees->CreateTree(nullptr, 2, patrol);
  EXPECT_EQ(first.get(), second.get());
  // The id of the first call stands; the 2 passed with the second is dropped.
  EXPECT_EQ(second->Id, 1);
  EXPECT_EQ(second->SceneObjectId, patrol->GetInstanceID());
  // The typed nulls pick the two overloads, one for templates and one for scene objects. Both
  // answer with an empty reference instead of throwing.
  EXPECT_FALSE(trees->CreateTree(Game::Scene(), 0, std::shared_ptr<Engine::SceneObjectTemplate>()));
  EXPECT_FALSE(trees->CreateTree(Game::Scene(), static_cast<Engine::SceneObject*>(nullptr)));

  trees->Load();  // a reload empties the cache
  // The variable first still holds the old tree, so the new one cannot happen to sit at the same
  // address and make the pointers equal.
  EXPECT_NE(trees->CreateTree(Game::Scene(), 1, patrol).get(), first.get());
}

// An enumeration field accepts a member's name or its number: "1" reads as CCCC and "2" as DDDD. A
// name in the wrong case, an empty text and a number with trailing characters are refused. The
// value in a refused case is a filler, since the loop continues before comparing it.
TEST_F(BehaviorTreeComponentTest, EnumerationArgumentsTakeExactMemberNamesOrNumbers) {
  struct Case {
    const char* text;
    bool ok;
    AAAA value;
  };
  for (const Case& c : {Case{"CCCC", true, AAAA::CCCC}, Case{"1", true, AAAA::CCCC}, Case{"2", true, AAAA::DDDD},
                        Case{"cccc", false, {}}, Case{"", false, {}}, Case{"1x", false, {}}}) {
    SCOPED_TRACE(c.text);
    NodeProto proto;
    proto.Id = 3;
    proto.Name = "UIScale";
    // The explicit std::string makes the argument hold a string object rather than a char pointer.
    proto.Args.Add("aaaa", std::string(c.text));
    if (!c.ok) {
      try {
        trees->CreateOneNode(std::make_shared<const NodeProto>(proto));
        FAIL() << "expected a failure";
      } catch (const Exception& e) {
        // The outer message identifies the node by id and type name, "3 UIScale"; what went wrong
        // with the value is left to the inner exception.
        EXPECT_EQ(e.Message(), "InitFieldValue error, node: 3 UIScale");
        EXPECT_TRUE(e.InnerException());
      }
      continue;
    }
    Ref<Node> node = trees->CreateOneNode(std::make_shared<const NodeProto>(proto));
    // The static cast relies on the prototype's Name, "UIScale", having decided the node's class.
    EXPECT_EQ(static_cast<UIScale&>(*node).aaaa, c.value);
  }
}

// Each failure on the way to a tree must reach the caller wrapped in one configuration error that
// names the template. The second half reuses a single hand-built object and mends it step by step,
// so that every attempt gets past the previous error and meets the next.
TEST_F(BehaviorTreeComponentTest, BuildFailuresArriveAsOneConfigurationErrorAndNothingIsCached) {
  const auto bad = Template("BadEnum");
  try {
    trees->CreateTree(Game::Scene(), 0, bad);
    FAIL() << "expected a failure";
  } catch (const Exception& e) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the detail that follows the node's name is left open.
    EXPECT_EQ(InnerMessages(e).rfind("行为树配置错误: BadEnum | InitFieldValue error, node: 3 UIScale", 0), 0u)
        << InnerMessages(e);
  }
  // An entry left behind by a failed build would be found by the next call for the same template.
  EXPECT_TRUE(trees->treeCache.empty());

  // A node type the registry does not know, a repeated argument, a template without a root.
  Engine::SceneObject* top = Engine::SceneObject::Create("Hand");
  // A configuration without any root node is the first of the three hand-made errors.
  auto* config = top->AddComponent<BehaviorTreeConfig>();
  try {
    trees->CreateTree(Game::Scene(), top);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(InnerMessages(e), "行为树配置错误: Hand | the template has no root node");
  }
  Engine::SceneObject* rootObject = Engine::SceneObject::Create("", top);
  // The scene object is created without a name; the path checked below shows the type name
  // "Wander" in its place.
  auto* rootConfig = BehaviorNodeConfig::AddTo(rootObject, "Wander", "", config->AutoId());
  config->SetRootNodeConfig(rootConfig);
  EXPECT_EQ(config->rootNodePath, "Wander");
  EXPECT_EQ(config->RootNodeId(), 1);
  try {
    trees->CreateTree(Game::Scene(), top);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(InnerMessages(e), "行为树配置错误: Hand | NodeType没有定义该节点: Wander");
  }
  // The node's type is taken from the object's name. The root is set again after the renaming
  // because the stored path would otherwise still read "Wander".
  rootObject->SetName("UIScale");
  config->SetRootNodeConfig(rootConfig);
  // Two holder components with one field name yield the same argument key twice, which the
  // argument dictionary refuses.
  rootObject->AddComponent<BTFloatComponent>()->fieldName = "scale";
  rootObject->AddComponent<BTFloatComponent>()->fieldName = "scale";
  try {
    trees->CreateTree(Game::Scene(), top);
    FAIL();
  } catch (const Exception& e) {
    // Looks for the key message anywhere in the chain, so the layers around it may vary.
    EXPECT_NE(InnerMessages(e).find("An item with the same key has already been added. Key: scale"), std::string::npos);
  }
  EXPECT_TRUE(trees->treeCache.empty());

  config->Clear();  // destroys the root node's object at once
  EXPECT_EQ(top->ChildCount(), 0u);
  EXPECT_EQ(config->RootNodeConfig(), nullptr);
  // The object was made by hand and belongs to no bundle, so the test has to destroy it itself.
  Engine::SceneObject::Destroy(top);
}

// The ids are given in the expected order of building. Node 1 has the children 2 and 4, and node 2
// has the child 3, so depth-first order gives 1, 2, 3, 4, whereas going level by level would give
// 1, 2, 4, 3.
TEST_F(BehaviorTreeComponentTest, NodesAreBuiltDepthFirstEachAfterItsParentsEndInit) {
  Engine::SceneObject* top = Engine::SceneObject::Create("Probes");
  auto* config = top->AddComponent<BehaviorTreeConfig>();
  auto* a = BehaviorNodeConfig::AddTo(Engine::SceneObject::Create("", top), "Probe", "", 1);
  // AddTo returns the configuration component; its scene object is the parent under which the
  // child nodes are placed.
  Engine::SceneObject* b = Engine::SceneObject::Create("", a->sceneObject());
  BehaviorNodeConfig::AddTo(b, "Probe", "", 2);
  BehaviorNodeConfig::AddTo(Engine::SceneObject::Create("", b), "Probe", "", 3);
  BehaviorNodeConfig::AddTo(Engine::SceneObject::Create("", a->sceneObject()), "Probe", "", 4);
  config->SetRootNodeConfig(a);
  trees->CreateTree(Game::Scene(), top);
  ASSERT_EQ(endInits.size(), 4u);
  for (size_t i = 0; i < endInits.size(); ++i) {
    // Ids start at 1 and the list at 0, so entry 0 must be node 1, entry 3 node 4.
    EXPECT_EQ(endInits[i].first, static_cast<int64_t>(i + 1));
    EXPECT_EQ(endInits[i].second, Game::Scene());  // the component's parent scene
  }
  Engine::SceneObject::Destroy(top);
}

// The registry goes by the class name without its namespace, so other::Selector collides with the
// built-in Selector. The error is seen by two routes: logged when the module is registered, thrown
// when the component is loaded directly.
TEST_F(BehaviorTreeComponentTest, TwoNodeTypesWithOneShortNameFailTheRegistry) {
  Assembly types = BehaviorTypes();
  types.Register<other::Selector>(NodeAttribute::For<other::Selector>(NodeClassifyType::Composite, ""));
  RegisterModule(std::move(types));  // the load pass reloads the component; its failure is logged
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "已经存在同类节点: Selector"));
  try {
    // Called directly, Load lets the exception through to the caller, with the same text that was
    // logged above.
    trees->Load();
    FAIL() << "expected a failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "已经存在同类节点: Selector");
  }
}

// Maps value types to the component class that holds them and to their default value. Two
// unrelated enumerations share BTEnumComponent, so the holder is chosen by kind there, not by the
// exact type.
TEST(BTTypeManagerTest, HoldersAndDefaultsByValueType) {
  EXPECT_EQ(BTTypeManager::GetBTType(ValueType::Of<int32_t>()), typeid(BTIntComponent));
  EXPECT_EQ(BTTypeManager::GetBTType(ValueType::Of<AAAA>()), typeid(BTEnumComponent));
  EXPECT_EQ(BTTypeManager::GetBTType(ValueType::Of<NodeClassifyType>()), typeid(BTEnumComponent));
  EXPECT_EQ(BTTypeManager::GetBTType(ValueType::Of<std::vector<std::shared_ptr<Engine::Texture2D>>>()),
            typeid(BTArrayTexture2DComponent));
  // Pins the size of the table: a value type added or removed means changing this number too.
  EXPECT_EQ(BTTypeManager::BTTypeDict().size(), 28u);
  try {
    // char has no holder. The message carries the type's own name, and the failed lookup is kept
    // as the inner exception.
    BTTypeManager::GetBTType(ValueType::Of<char>());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), ValueType::Of<char>().Name() + " not exist!");
    EXPECT_TRUE(e.InnerException());
  }
  // The generic EnumValue defaults to an empty text, while a concrete enumeration and an engine
  // object default to no value at all, so has_value has to be asked before casting.
  EXPECT_EQ(std::any_cast<std::string>(BTTypeManager::GetDefaultValue(ValueType::Of<EnumValue>())), "");
  EXPECT_FALSE(BTTypeManager::GetDefaultValue(ValueType::Of<AAAA>()).has_value());
  EXPECT_FALSE(BTTypeManager::GetDefaultValue(ValueType::Of<std::shared_ptr<Engine::AudioClip>>()).has_value());
  // An array type differs from its element type: its default is a real but empty vector, so the
  // cast succeeds.
  EXPECT_TRUE(std::any_cast<std::vector<std::shared_ptr<Engine::SceneObjectTemplate>>>(
                  BTTypeManager::GetDefaultValue(ValueType::Of<std::vector<std::shared_ptr<Engine::SceneObjectTemplate>>>()))
                  .empty());
}

// The predicates are narrow: double does not pass as a float type, and Texture2D, though an object
// type, does not pass as a texture type, which takes Texture.
TEST(TypeHelperTest, PredicatesAndEnumerationLists) {
  EXPECT_TRUE(TypeHelper::IsFloatType(ValueType::Of<float>()));
  EXPECT_FALSE(TypeHelper::IsFloatType(ValueType::Of<double>()));
  EXPECT_TRUE(TypeHelper::IsObjectType(ValueType::Of<std::shared_ptr<Engine::Texture2D>>()));
  EXPECT_TRUE(TypeHelper::IsTextureType(ValueType::Of<std::shared_ptr<Engine::Texture>>()));
  EXPECT_FALSE(TypeHelper::IsTextureType(ValueType::Of<std::shared_ptr<Engine::Texture2D>>()));
  EXPECT_TRUE(TypeHelper::IsEnumType(ValueType::Of<AAAA>()));
  EXPECT_TRUE(TypeHelper::IsEnumType(ValueType::Of<EnumValue>()));
  EXPECT_TRUE(TypeHelper::IsObjectArrayType(ValueType::Of<std::vector<std::shared_ptr<Engine::AudioClip>>>()));
  EXPECT_FALSE(TypeHelper::IsObjectArrayType(ValueType::Of<std::vector<int32_t>>()));
  EXPECT_TRUE(TypeHelper::IsIntArrType(ValueType::Of<std::vector<int32_t>>()));
  EXPECT_TRUE(TypeHelper::IsConvertble(ValueType::Of<ConvertibleValue>()));
  EXPECT_FALSE(TypeHelper::IsUnitConfigArrayType(ValueType::Of<std::vector<int32_t>>()));

  EXPECT_EQ(BehaviorTreeInOutConstrain::GetEnvKeyEnum(ValueType::Of<AAAA>()),
            (std::vector<std::string>{"BBBB", "CCCC", "DDDD"}));
  // The names are deliberately not in alphabetical order, so the list "speed", "name", "scale"
  // shows that the map's own order is kept. Filtering by float drops "name" and leaves the other
  // two in place.
  const BehaviorTreeInOutConstrain::TypeMap map{
      {"speed", ValueType::Of<float>()}, {"name", ValueType::Of<std::string>()}, {"scale", ValueType::Of<float>()}};
  EXPECT_EQ(BehaviorTreeInOutConstrain::GetTreeEnumList(map), (std::vector<std::string>{"speed", "name", "scale"}));
  EXPECT_EQ(BehaviorTreeInOutConstrain::GetTreeEnumFilterList(map, ValueType::Of<float>()),
            (std::vector<std::string>{"speed", "scale"}));
}

// Covers the argument dictionary: adding refuses a key that exists, setting overwrites it, and a
// clone can be changed without touching its source.
TEST(BehaviorTreeArgsDictTest, OperationsCloneAndConstraints) {
  BehaviorTreeArgsDict args;
  args.Add("ids", std::vector<int32_t>{1, 2});
  args.Add("speed", 2.5f);
  EXPECT_THROW(args.Add("speed", 1.0f), ArgumentException);
  BehaviorTreeArgsDict copy = args.Clone();
  // Casting to a reference edits the vector inside the clone itself. Entry 0 is "ids", the first
  // key added; the clone then has three elements and the source still two.
  std::any_cast<std::vector<int32_t>&>(copy.dict[0].second).push_back(3);
  EXPECT_EQ(std::any_cast<std::vector<int32_t>>(args.Get("ids")).size(), 2u);  // arrays are copied
  args.SetKeyValueComp("speed", 3.0f);
  EXPECT_EQ(std::any_cast<float>(args.Get("speed")), 3.0f);
  args.Remove("ids");
  EXPECT_FALSE(args.ContainsKey("ids"));
  // Reading a removed key gives an empty value, not an exception.
  EXPECT_FALSE(args.Get("ids").has_value());

  // This test runs without the fixture and its log, so it brings its own sink to see the error
  // reported further down.
  OrvTest::CapturingLogSink log;
  Engine::SceneObject* go = Engine::SceneObject::Create("Effect");
  // With a null object there is nothing to check, so the condition counts as met even though a
  // component is required; an empty requirement list is met as well.
  EXPECT_TRUE(BehaviorTreeArgsDict::SatisfyCondition(static_cast<Engine::SceneObject*>(nullptr), {"AudioSource"}));
  EXPECT_TRUE(BehaviorTreeArgsDict::SatisfyCondition(go, {}));
  EXPECT_FALSE(BehaviorTreeArgsDict::SatisfyCondition(go, {"BehaviorNodeConfig"}));
  EXPECT_TRUE(log.Contains(LogSeverity::Error, "此SceneObject必须包含:BehaviorNodeConfig"));
  // Adding the component named in the error turns the same question from false to true.
  go->AddComponent<BehaviorNodeConfig>();
  EXPECT_TRUE(BehaviorTreeArgsDict::SatisfyCondition(go, {"BehaviorNodeConfig"}));
  Engine::SceneObject::Destroy(go);
}

// In the text form a node is one line: type name, "#" and id, an optional quoted description, then
// name=value arguments. Two spaces of indentation make one level, and Print must reproduce the
// parsed text character for character.
TEST(BehaviorTreeTextTest, PrintAndParseRoundTripAndErrorsNameTheLine) {
  const std::string text =
      "Root #1 \"巡逻\"\n"
      "  UIScale #2 scale=1.5f aaaa=\"CCCC\" count=3 big=5000000000L ratio=0.25 on=true\n"
      "  Sequence #3\n"
      "    True #4 ids=[1, 2, 3] names=[\"a\", \"b\"]\n";
  const NodeProto root = BehaviorTreeText::Parse(text);
  EXPECT_EQ(root.Name, "Root");
  EXPECT_EQ(root.Desc, "巡逻");
  ASSERT_EQ(root.Children().size(), 2u);
  const NodeProto& scale = root.Children()[0];
  // any_cast demands the exact stored type, so these lines also check how a literal chooses it:
  // 1.5f is a float, 0.25 a double, 3 a 32-bit integer and 5000000000L a 64-bit one. The last
  // exceeds 2147483647, the 32-bit maximum.
  EXPECT_EQ(std::any_cast<float>(scale.Args.Get("scale")), 1.5f);
  EXPECT_EQ(std::any_cast<int32_t>(scale.Args.Get("count")), 3);
  EXPECT_EQ(std::any_cast<int64_t>(scale.Args.Get("big")), 5000000000LL);
  EXPECT_EQ(std::any_cast<double>(scale.Args.Get("ratio")), 0.25);
  EXPECT_EQ(std::any_cast<bool>(scale.Args.Get("on")), true);
  EXPECT_EQ(root.Children()[1].Children()[0].Id, 4);
  // Equality holds only because the sample is already written the way Print writes it, with the
  // arguments in their original order.
  EXPECT_EQ(BehaviorTreeText::Print(root), text);

  struct Bad {
    const char* text;
    const char* message;
  };
  for (const Bad& bad : {Bad{"Root #1\n    True #2\n", "line 2: indented more than one level below its parent"},
                         Bad{"Root #1\nRoot #2\n", "line 2: a tree has one top node"},
                         Bad{"Root 1\n", "line 1: expected '#'"},
                         Bad{"Root #1 x=[1, \"a\"]\n", "line 1: array elements must all be of one kind"},
                         Bad{"Root #1 e=@Nothing\n", "line 1: no engine object named \"Nothing\""},
                         Bad{"Root #1 n=3000000000\n", "line 1: 32-bit integer out of range 3000000000 (write 3000000000L)"},
                         Bad{"Root #1 a=1 a=2\n", "line 1: argument a is given twice"},
                         Bad{"// nothing\n", "the text holds no node"}}) {
    try {
      BehaviorTreeText::Parse(bad.text);
      // A non-fatal failure, so the remaining texts are still tried.
      ADD_FAILURE() << bad.text;
    } catch (const ArgumentException& e) {
      EXPECT_EQ(e.Message(), bad.message);
    }
  }
}

}  // namespace

namespace {

// Creates holder components from JSON fields through the component registry, the way serialized
// data would reach them, and checks which values each holder type takes and how it words a
// refusal.
TEST(BTTypeComponentsTest, HolderFieldsAreCheckedAgainstTheHolderType) {
  OrvModel::RegisterBehaviorEngineComponents();
  const auto clip = std::make_shared<Engine::AudioClip>("Click", Engine::AudioClipInfo{});
  // Knows a single asset, "Click", and answers null for other names, which the holders report as
  // "names no asset". It captures clip by reference, so it must not be used after this test's
  // locals are gone.
  const Engine::AssetResolver resolve = [&](std::string_view name) -> std::shared_ptr<Engine::Asset> {
    return name == "Click" ? clip : nullptr;
  };
  struct Case {
    const char* type;
    const char* fields;
    const char* error;  // nullptr: accepted
  };
  // The numeric limits are those of the holder's own type: 3000000000 does not fit 32 bits, and
  // 1e300 is far above the largest float, about 3.4e38. In an array one bad element fails the
  // whole field. The last case does find "Click", but an audio clip cannot fill a texture holder.
  const Case cases[] = {
      {"BTIntComponent", R"({"fieldName": "n", "fieldValue": 7})", nullptr},
      {"BTIntComponent", R"({"fieldName": "n", "fieldValue": 3000000000})", "BTIntComponent: \"fieldValue\" is out of range"},
      {"BTIntComponent", R"({"fieldName": "n", "fieldValue": 1.5})", "BTIntComponent: \"fieldValue\" must be an integer"},
      {"BTFloatComponent", R"({"fieldName": "f", "fieldValue": 1e300})", "BTFloatComponent: \"fieldValue\" is out of range"},
      {"BTStringComponent", R"({"fieldName": 3})", "BTStringComponent: \"fieldName\" must be a string"},
      {"BTArrayStringComponent", R"({"fieldName": "s", "fieldValue": ["a", 1]})",
       "BTArrayStringComponent: \"fieldValue\" must be a string"},
      {"BTAudioClipComponent", R"({"fieldName": "c", "fieldValue": "Click"})", nullptr},
      {"BTAudioClipComponent", R"({"fieldName": "c", "fieldValue": "Boom"})",
       "BTAudioClipComponent: \"fieldValue\" names no asset \"Boom\""},
      {"BTArrayAudioClipComponent", R"({"fieldName": "c", "fieldValue": ["Click", "Boom"]})",
       "BTArrayAudioClipComponent: \"fieldValue\" names no asset \"Boom\""},
      {"BTTexture2DComponent", R"({"fieldName": "t", "fieldValue": "Click"})",
       "BTTexture2DComponent: \"fieldValue\" names \"Click\", which is not of the holder's kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.fields);
    const auto fields = boost::json::parse(c.fields).as_object();
    if (c.error == nullptr) {
      auto component = Engine::ComponentRegistry::Create(c.type, fields, resolve);
      // The registry hands back a general component; the cast proves that it is one of the value
      // holders.
      auto* holder = dynamic_cast<BTTypeBaseComponent*>(component.get());
      ASSERT_NE(holder, nullptr);
      EXPECT_TRUE(holder->Value().has_value());
      continue;
    }
    try {
      Engine::ComponentRegistry::Create(c.type, fields, resolve);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // The expected text may stand inside a longer message, so it is searched for, not compared.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
