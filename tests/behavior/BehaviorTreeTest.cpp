/*
 * Runs small trees and checks four effects: the result, the path of visited node ids, the run
 * event and the logged error. The fixture registers a scripted leaf and an event recorder, and its
 * Tree helper turns text into nodes and wraps them in a BehaviorTree, so a case is just a string
 * and its expected outcome. The remaining tests cover the environment that a run carries its
 * values in.
 */
#include "behavior/BTEnv.h"
#include "behavior/BTEnvKey.h"
#include "behavior/BehaviorTree.h"
#include "behavior/BehaviorTreeComponent.h"
#include "behavior/BehaviorTreeText.h"
#include "behavior/BehaviorTypes.h"
#include "behavior/NodeAttribute.h"
#include "core/AEvent.h"
#include "core/EventAttribute.h"
#include "core/Exception.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "support/FrameworkFixture.h"

#include <boost/describe/class.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace OrvModel;

namespace {

// A leaf whose result is its "result" argument; "throws" makes it fail.
class Leaf : public Node {
 public:
  using Node::Node;
  bool result = false;
  bool throws = false;

 protected:
  bool Run(BehaviorTree&, BTEnv&) override {
    if (throws) throw std::runtime_error("leaf broke");
    return result;
  }

 private:
  BOOST_DESCRIBE_CLASS(Leaf, (Node), (), (), (result, throws))
};

std::vector<BehaviorTree*> runEvents;
// Keeps the trees in the order their run events arrived; SetUp empties the list for each test.
class RecordRuns : public AEvent<BehaviorTree*> {
 public:
  void Run(BehaviorTree* tree) override { runEvents.push_back(tree); }
};

class BehaviorTreeTest : public OrvTest::FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    runEvents.clear();
    Assembly types = BehaviorTypes();
    types.Register<Leaf>(NodeAttribute::For<Leaf>(NodeClassifyType::Action, "test leaf"));
    types.Register<RecordRuns>(EventAttribute(BehaviorTreeRunTreeEvent));
    RegisterModule(std::move(types));
    trees = Game::Scene()->AddComponent<BehaviorTreeComponent>();
  }

  // Builds a tree straight from its text form.
  Ref<BehaviorTree> Tree(std::string_view text) {
    // Building from a parsed prototype goes around CreateTree and its cache, so each call yields a
    // tree of its own.
    Ref<Node> root = trees->CreateTreeNode(std::make_shared<const NodeProto>(BehaviorTreeText::Parse(text)));
    return Ref<BehaviorTree>(new BehaviorTree(Game::Scene(), 0, root));
  }

  // Returns a copy of the shared list, so the caller's result stays as it is when the tree runs
  // again.
  std::vector<int64_t> Path(const BTEnv& env) { return *env.Get<NodePathList>(BTEnvKey::NodePath); }

  BehaviorTreeComponent* trees = nullptr;
};

// A selector ends at the first true child and a sequence at the first false one, so in the first
// two cases node 4 is missing from the path. True and Root carry on past a false child. Without
// children, a sequence gives true and a selector false.
TEST_F(BehaviorTreeTest, CompositesStopAtTheDecidingChildAndRecordTheVisitedPath) {
  struct Case {
    const char* text;
    bool result;
    std::vector<int64_t> path;
  };
  const Case cases[] = {
      {"Selector #1\n  Leaf #2 result=false\n  Leaf #3 result=true\n  Leaf #4 result=true\n", true, {1, 2, 3}},
      {"Sequence #1\n  Leaf #2 result=true\n  Leaf #3 result=false\n  Leaf #4 result=true\n", false, {1, 2, 3}},
      {"True #1\n  Leaf #2 result=false\n  Leaf #3 result=false\n", true, {1, 2, 3}},
      {"Root #1\n  Leaf #2 result=false\n  Sequence #3\n    Leaf #4 result=true\n", true, {1, 2, 3, 4}},
      {"UICreateRoot #9\n  Leaf #8 result=false\n", true, {9, 8}},
      {"Sequence #1\n", true, {1}},
      {"True #1\n", true, {1}},
      {"Selector #1\n", false, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ref<BehaviorTree> tree = Tree(c.text);
    BTEnv env;
    EXPECT_EQ(tree->Run(env), c.result);
    EXPECT_EQ(Path(env), c.path);
    EXPECT_EQ(*tree->PathList, c.path);  // the list is shared by the tree and the environment
  }
  // One event per run, including the runs whose result was false.
  EXPECT_EQ(runEvents.size(), std::size(cases));
}

// If the list were not renewed, the second path would read 1, 2, 1, 2.
TEST_F(BehaviorTreeTest, ARepeatedRunStartsItsPathAfresh) {
  Ref<BehaviorTree> tree = Tree("Selector #1\n  Leaf #2 result=true\n");
  BTEnv first;
  BTEnv second;
  tree->Run(first);
  tree->Run(second);
  EXPECT_EQ(Path(second), (std::vector<int64_t>{1, 2}));
  ASSERT_EQ(runEvents.size(), 2u);
  EXPECT_EQ(runEvents[1], tree.get());
}

// An exception in a node does not leave Run: it becomes a false result and a single error entry.
// The entry takes the tree's name from the root's description and the source from the BTSource
// key, both set here.
TEST_F(BehaviorTreeTest, AFailingNodeIsLoggedWithTheTreeAndSourceAndGivesFalseWithoutTheEvent) {
  Ref<BehaviorTree> tree = Tree("Root #1 \"the patrol\"\n  Leaf #2 throws=true\n");
  BTEnv env;
  env.Set(BTEnvKey::BTSource, std::string("unit 7"));
  EXPECT_FALSE(tree->Run(env));
  EXPECT_TRUE(runEvents.empty());
  ASSERT_EQ(log.Texts(LogSeverity::Error).size(), 1u);
  const std::string line = log.Texts(LogSeverity::Error).front();
  EXPECT_EQ(line.rfind("树运行出错, 树名: the patrol 来源: unit 7", 0), 0u) << line;
  EXPECT_NE(line.find("leaf broke"), std::string::npos);
}

// The path list is put into the environment by the tree's Run. Calling DoRun on the node directly
// skips that step, and the node has nowhere to record its visit.
TEST_F(BehaviorTreeTest, DoRunOutsideATreeRunFailsForWantOfAPathList) {
  Ref<BehaviorTree> tree = Tree("Leaf #1 result=true\n");
  BTEnv env;
  EXPECT_THROW(tree->node->DoRun(*tree, env), InvalidOperationException);
}

TEST_F(BehaviorTreeTest, CreateUIEffectWithoutAnEffectFailsTheRun) {
  Ref<BehaviorTree> tree = Tree("CreateUIEffect #1\n");
  BTEnv env;
  EXPECT_FALSE(tree->Run(env));
  ASSERT_EQ(log.Texts(LogSeverity::Error).size(), 1u);
  EXPECT_NE(log.Texts(LogSeverity::Error).front().find("no effect is set"), std::string::npos);
}

// The environment has a map only while it holds an entry or is between BeginInit and EndInit;
// otherwise Values is null. Get treats an absent key as the empty value of the asked type, while
// the index operator throws.
TEST(BTEnvTest, TypedReadsAndTheAbsentMap) {
  BTEnv env;
  EXPECT_EQ(env.Values(), nullptr);
  EXPECT_EQ(env.Get<int32_t>("Unit"), 0);  // absent map: the empty value
  env.Set("Unit", int32_t{5});
  env.Add("Unit", int32_t{6});  // Add replaces, it does not refuse
  EXPECT_EQ(env.Get<int32_t>("Unit"), 6);
  env.Set("Empty", std::any());
  EXPECT_EQ(env.Get<std::string>("Empty"), "");  // an empty value reads as the empty T

  try {
    // The key holds the int32 6 by now. A present value of another type is an error, unlike an
    // absent one, and the message names both types.
    env.Get<std::string>("Unit");
    FAIL() << "expected a conversion failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "不能把int32转换为string");
    EXPECT_TRUE(e.InnerException());
  }

  env.Remove("Empty");
  env.Remove("Unit");  // the last key: the map is dropped
  EXPECT_EQ(env.Values(), nullptr);
  EXPECT_FALSE(env.ContainKey("Unit"));
  EXPECT_EQ(env.Get<int32_t>("Unit"), 0);
  EXPECT_THROW((void)env["Unit"], KeyNotFoundException);

  env.BeginInit();
  EXPECT_NE(env.Values(), nullptr);
  env.EndInit();  // still empty: dropped again
  EXPECT_EQ(env.Values(), nullptr);
}

TEST(BTEnvTest, TheTypedEnvironmentKeysByEnvKey) {
  Env env;
  env.Set(EnvKey::ChannelError, int32_t{10054});
  EXPECT_EQ(env.Get<int32_t>(EnvKey::ChannelError), 10054);
  int entries = 0;
  // Adds 1 only for an entry with the expected key and a value, so the sum 1 means that the entry
  // was met exactly once.
  for (const auto& [key, value] : env) entries += key == EnvKey::ChannelError && value.has_value();
  EXPECT_EQ(entries, 1);
  env.Remove(EnvKey::ChannelError);
  EXPECT_THROW((void)env[EnvKey::ChannelError], KeyNotFoundException);
}

// The count and the two end entries pin the list, so a key added or moved at either end has to be
// reflected here.
TEST(BTEnvKeyTest, EveryKeyIsItsOwnName) {
  EXPECT_EQ(BTEnvKey::All.size(), 48u);
  EXPECT_STREQ(BTEnvKey::NodePath, "NodePath");
  EXPECT_STREQ(BTEnvKey::BTSource, "BTSource");
  EXPECT_EQ(BTEnvKey::All.front(), "None");
  EXPECT_EQ(BTEnvKey::All.back(), "Numeric");
}

}  // namespace
