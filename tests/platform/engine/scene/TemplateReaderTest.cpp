/*
 * Checks that template JSON becomes a tree of nodes with the right values, and that bad input is
 * rejected with an error naming both the asset and the JSON path. Valid documents go straight to
 * the reader and the returned tree is compared field by field. Invalid ones go through a helper
 * that turns the thrown error into text to search. Two generators build oversized documents, one
 * deep and one wide, to test the limits on each side of their boundary.
 */
#include "platform/engine/scene/TemplateReader.h"

#include "platform/engine/content/ContentError.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

using namespace Engine;

namespace {

// Returns a marker text when nothing is thrown, so a document that is wrongly accepted shows up as
// a failed text comparison. Exceptions other than ContentError pass through and fail the test.
std::string ErrorOf(const std::string& json) {
  try {
    TemplateReader::Read(json, "ui.bndl: asset \"Login\"");
  } catch (const ContentError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(TemplateReader, ReadsEveryKeyWithRotationWrittenXyzw) {
  const TemplateNode root = TemplateReader::Read(R"({
    "name": "Unit", "position": [1, 2.5, -3], "rotation": [0, 0.7071068, 0, 0.7071068], "scale": [2, 2, 2],
    "active": false,
    "components": [{"type": "ReferenceCollector", "fields": {"data": [{"key": "Skin", "asset": "CatSkin"}]}}],
    "children": [{"name": "Body", "children": [{"name": "Tail"}]}, {"name": "Shadow", "components": [{"type": "Mark"}]}]
  })", "test");
  EXPECT_EQ(root.name, "Unit");
  EXPECT_EQ(root.position, glm::vec3(1, 2.5f, -3));
  // A quarter turn about y: w and y are the two non-zero parts.
  EXPECT_NEAR(root.rotation.w, 0.7071068f, 1e-6f);
  // The JSON lists x, y, z, w, so its second number must land in y and its fourth in w.
  EXPECT_NEAR(root.rotation.y, 0.7071068f, 1e-6f);
  EXPECT_EQ(root.rotation.x, 0.0f);
  EXPECT_EQ(root.scale, glm::vec3(2));
  EXPECT_FALSE(root.active);
  ASSERT_EQ(root.components.size(), 1u);
  EXPECT_EQ(root.components[0].type, "ReferenceCollector");
  EXPECT_EQ(root.components[0].fields.at("data").at(0).at("asset").as_string(), "CatSkin");
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].children.at(0).name, "Tail");
  EXPECT_TRUE(root.children[1].components.at(0).fields.empty());
}

TEST(TemplateReader, MissingKeysTakeDefaultsAndRotationIsNormalised) {
  // The rotation has length 2, so normalising gives 2 / 2 = 1 for w. An empty name is accepted;
  // only a missing one is an error.
  const TemplateNode node = TemplateReader::Read(R"({"name": "", "rotation": [0, 0, 0, 2]})", "test");
  EXPECT_EQ(node.position, glm::vec3(0));
  EXPECT_EQ(node.scale, glm::vec3(1));
  EXPECT_TRUE(node.active);
  // The glm constructor takes w first, so this is the identity rotation.
  EXPECT_EQ(node.rotation, glm::quat(1, 0, 0, 0));
}

TEST(TemplateReader, ErrorsNameTheAssetAndTheJsonPath) {
  // Each pair is a document and a part of its expected message. 1e300 fits a double but not a
  // float, and the byte 0xff can't occur in valid UTF-8.
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "$: expected an object"},
      {"{}", "$: missing \"name\""},
      {R"({"name": 1})", "$.name: expected a string"},
      {R"({"name": "a", "postion": [0, 0, 0]})", "$: unknown key \"postion\""},
      {R"({"name": "a", "position": [0, 0]})", "$.position: expected an array of 3 numbers"},
      {R"({"name": "a", "scale": [0, "1", 0]})", "$.scale[1]: expected a number"},
      {R"({"name": "a", "position": [1e300, 0, 0]})", "$.position[0]: the number is out of range"},
      {R"({"name": "a", "rotation": [0, 0, 1]})", "$.rotation: expected an array of 4 numbers"},
      {R"({"name": "a", "rotation": [0, 0, 0, 0]})", "$.rotation: expected a quaternion of non-zero"},
      {R"({"name": "a", "active": 1})", "$.active: expected true or false"},
      {R"({"name": "a", "components": {}})", "$.components: expected an array"},
      {R"({"name": "a", "components": [{"fields": {}}]})", "$.components[0]: missing \"type\""},
      {R"({"name": "a", "components": [{"type": ""}]})", "$.components[0].type: the component type is empty"},
      {R"({"name": "a", "components": [{"type": "T", "fields": []}]})", "$.components[0].fields: expected an object"},
      {R"({"name": "a", "children": [{"name": "b"}, {"name": "c", "children": [{}]}]})", "$.children[1].children[0]: missing \"name\""},
      {R"({"name": "a",)", "invalid JSON"},
      {"{\"name\": \"\xff\"}", "invalid JSON"},
  };
  for (const auto& [json, expected] : cases) {
    const std::string error = ErrorOf(json);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("ui.bndl: asset \"Login\": ", 0), 0u) << error;
    EXPECT_NE(error.find(expected), std::string::npos) << json << " -> " << error;
  }
}

// Needs a depth of at least 1. For depth 2 the first loop opens two nodes, the trim turns the
// inner one into a leaf, one brace closes it, and the last loop adds a single "]}" for the outer
// node.
std::string Chain(int depth) {
  std::string json;
  for (int i = 0; i < depth; ++i) json += R"({"name": "n", "children": [)";
  json.resize(json.size() - std::string(R"(, "children": [)").size());  // the innermost has no children
  json += "}";
  for (int i = 1; i < depth; ++i) json += "]}";
  return json;
}

TEST(TemplateReader, DepthIsLimitedTo64Levels) {
  EXPECT_NO_THROW(TemplateReader::Read(Chain(64), "test"));
  EXPECT_NE(ErrorOf(Chain(65)).find("deeper than 64 levels"), std::string::npos);
  // Far deeper nesting is stopped by the parser before any node is built.
  EXPECT_NE(ErrorOf(Chain(5000)).find("invalid JSON"), std::string::npos);
}

TEST(TemplateReader, NodeCountIsLimited) {
  // The root counts as a node too: 99999 children make exactly 100000 nodes and pass, while 100000
  // children make 100001 and fail.
  auto flat = [](int children) {
    std::string json = R"({"name": "root", "children": [)";
    for (int i = 0; i < children; ++i) json += std::string(i ? "," : "") + R"({"name": "c"})";
    return json + "]}";
  };
  EXPECT_NO_THROW(TemplateReader::Read(flat(99999), "test"));
  EXPECT_NE(ErrorOf(flat(100000)).find("$.children: the template has more than 100000 nodes"), std::string::npos);
}

}  // namespace
