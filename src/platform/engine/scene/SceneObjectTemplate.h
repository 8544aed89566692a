#pragma once

#include "platform/engine/content/Asset.h"

#include <boost/json.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

namespace Engine {

// One component of a template node: its registered type name and its fields as read from the
// template (the component's reader interprets them).
struct TemplateComponent {
  std::string type;
  boost::json::object fields;
};

// One node of a template: name, local transform, active flag, components and children.
struct TemplateNode {
  std::string name;
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
  glm::vec3 scale{1.0f};
  bool active = true;
  std::vector<TemplateComponent> components;
  std::vector<TemplateNode> children;
};

// A scene-object template: a node tree that SceneObject::Instantiate copies into the scene.
// References from component fields to other assets are resolved by name through `resolver`
// (set by whoever loaded the template: the bundle or the built-in resources).
class SceneObjectTemplate : public Asset {
 public:
  SceneObjectTemplate(std::string name, TemplateNode root) : Asset(std::move(name)), root_(std::move(root)) {}

  AssetType Type() const override { return AssetType::Template; }
  const TemplateNode& Root() const { return root_; }
  void Unload() override {
    Asset::Unload();
    root_ = TemplateNode();
    resolver = nullptr;
  }

  AssetResolver resolver;

 private:
  TemplateNode root_;
};

}  // namespace Engine
