#pragma once

#include "platform/engine/scene/EngineObject.h"
#include "platform/xui/Skeleton.h"
#include "platform/xui/TextField.h"
#include "platform/xui/UIObject.h"
#include "platform/xui/XuiTypes.h"

#include <boost/json/object.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace XUI {

// The kinds of object a package node makes.
enum class NodeKind { Component, Button, Text, Graph, Image, List, Skeleton };

// One node of a package component: what kind of object to make and its authored properties.
struct PackageNode {
  std::string type;  // component, button, text, graph, image, list, skeleton
  NodeKind kind = NodeKind::Component;  // the same, read once
  std::string name;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  float alpha = 1.0f;
  bool visible = true;
  int32_t sortingOrder = 0;
  struct Relation {
    std::string target;  // empty: the parent; otherwise the name of an earlier sibling
    RelationType type = RelationType::Size;
  };
  std::vector<Relation> relations;
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  bool hasColor = false;
  // text: text, textId, font, fontSize, align; button: title; image: src (item id or name);
  // component/button: src (item id, name or "ui://" URL) or inline children; list: defaultItem
  // URL, layout, lineGap, items; skeleton: skeleton (asset name), animation, loop.
  std::string text, textId, font, align, title, src, defaultItem, layout, skeleton, animation;
  TextAlign textAlign = TextAlign::Left;  // `align`, read once
  float fontSize = 0.0f;
  float lineGap = 0.0f;
  int items = 0;
  bool loop = true;
  std::vector<PackageNode> children;
  struct TransitionSpec {
    std::string name;
    float duration = 0.0f;
  };
  std::vector<TransitionSpec> transitions;
};

// One item of a package: a component (or button) to instantiate, or a picture of an atlas.
struct PackageItem {
  std::string id;    // unique in the package; its URL is "ui://" + package id + item id
  std::string name;  // unique in the package
  std::string type;  // component, button, image
  std::string url;   // "ui://" + package id + item id
  PackageNode root;  // the item's own node (type, size, children, transitions)
};

// A UI package: items read from one description file (JSON) plus the atlases it names, added to
// the toolkit's registry from the built-in resources or through a loader callback, and
// instantiated by name or by "ui://" URL. Main thread only.
class UIComponent;

class Package {
 public:
  // Fetches a package file: (resource name, extension, kind, out release method) -> the engine
  // object holding it (a UI package or text asset for descriptions and atlases, skeleton data
  // for skeletons), or null when there is none.
  using LoadResource = std::function<std::shared_ptr<Engine::EngineObject>(
      const std::string& name, const std::string& extension, ResourceKind kind, DestroyMethod& destroyMethod)>;

  // Adds the package at `assetPath` from the built-in resources (resource names are the path's
  // last component + "_fui" for the description, and the atlas names as written). A path added
  // before, or one whose last component names a package added before, returns that package. Throws PackageError when the description is
  // missing or malformed.
  static std::shared_ptr<Package> AddPackage(const std::string& assetPath);
  // Adds the package through `loader`, asking it for `assetPath` + "_fui", then each atlas.
  static std::shared_ptr<Package> AddPackage(const std::string& assetPath, LoadResource loader);
  // The same; with `reload` the package is read again even when that path was added (the new one
  // replaces the old only once it read without error: switching a language's package).
  static std::shared_ptr<Package> AddPackage(const std::string& assetPath, LoadResource loader, bool reload);

  // Removes a package by name, id or path and lets go of its files; unknown names do nothing.
  static void RemovePackage(std::string_view nameOrId);
  static void RemoveAllPackages();
  static std::shared_ptr<Package> GetByName(std::string_view name);
  static std::shared_ptr<Package> GetById(std::string_view id);
  static std::vector<std::shared_ptr<Package>> GetPackages();

  // A new object of component `resName` of package `pkgName`; null when either is unknown.
  static std::shared_ptr<UIObject> CreateObject(std::string_view pkgName, std::string_view resName);
  // A new object from "ui://<package id><item id>" or "ui://<package name>/<item name>"; null
  // when the URL names nothing.
  static std::shared_ptr<UIObject> CreateObjectFromURL(std::string_view url);
  // "ui://" + package id + item id, or empty when either is unknown.
  static std::string GetItemURL(std::string_view pkgName, std::string_view resName);
  // The item a URL names (either form), or null.
  static const PackageItem* GetItemByURL(std::string_view url);

  // Reads a description without adding it (content tools check files with it). Throws
  // PackageError naming `where` and the JSON path at fault.
  static std::shared_ptr<Package> ReadDescription(std::string_view json, const std::string& where);

  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& assetPath() const { return assetPath_; }
  const std::vector<std::string>& atlases() const { return atlases_; }
  const std::vector<PackageItem>& items() const { return items_; }
  const PackageItem* GetItem(std::string_view id) const;
  const PackageItem* GetItemByName(std::string_view name) const;
  // A new object of the item named (or with the id) `resName`; null when there is none.
  std::shared_ptr<UIObject> CreateObject(std::string_view resName);
  // The package files the loader gave (description, atlases, skeletons), with their release method.
  size_t LoadedResourceCount() const { return resources_.size(); }

  // Bounds on what a description may hold.
  static constexpr size_t kMaxItems = 100000;
  static constexpr size_t kMaxNodes = 100000;
  static constexpr int kMaxDepth = 32;  // nested component instances and inline levels

 private:
  struct Held {
    std::shared_ptr<Engine::EngineObject> object;
    DestroyMethod method;
  };
  static std::shared_ptr<Package> Load(const std::string& assetPath, const LoadResource& loader);
  void Release();
  std::shared_ptr<UIObject> Build(const PackageNode& node, const PackageItem* item, int depth);
  void Fill(UIObject& object, UIComponent* component, const PackageNode& node, int depth);
  std::shared_ptr<const Skeleton> SkeletonFor(const std::string& name);

  std::string id_;
  std::string name_;
  std::string assetPath_;
  std::vector<std::string> atlases_;
  std::vector<PackageItem> items_;
  std::map<std::string, size_t, std::less<>> byId_;
  std::map<std::string, size_t, std::less<>> byName_;
  std::vector<Held> resources_;
  LoadResource loader_;
  std::map<std::string, std::shared_ptr<const Skeleton>, std::less<>> skeletons_;
};

}  // namespace XUI
