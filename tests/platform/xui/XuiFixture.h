#pragma once

#include "platform/engine/content/Asset.h"
#include "platform/engine/content/UiPackageAsset.h"
#include "platform/engine/host/Console.h"
#include "platform/engine/host/Host.h"
#include "platform/tween/Tween.h"
#include "platform/xui/Package.h"
#include "platform/xui/TranslationSource.h"
#include "platform/xui/UIRoot.h"
#include "platform/xui/UISettings.h"
#include "support/ToolkitReset.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OrvTest {

// A clean toolkit for every test: no packages, a fresh root on a 1080 x 1920 screen, default
// settings, no tweens; console lines are collected.
class XuiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Clean();
    Engine::Host::SetScreen(1080, 1920);
    Engine::Console::SetEcho(false);
    Engine::Console::SetListener([this](Engine::Severity severity, std::string_view text) {
      lines.push_back({severity, std::string(text)});
    });
  }
  void TearDown() override {
    Clean();
    Engine::Console::SetListener(nullptr);
    Engine::Console::SetEcho(true);
  }
  static void Clean() { OrvTest::ResetToolkit(); }

  // Console lines of one severity.
  std::vector<std::string> Lines(Engine::Severity severity) const {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      if (line.first == severity) out.push_back(line.second);
    }
    return out;
  }

  // A loader over a table of file name -> text that records every request.
  XUI::Package::LoadResource Loader(XUI::DestroyMethod method = XUI::DestroyMethod::Unload) {
    return [this, method](const std::string& name, const std::string& extension, XUI::ResourceKind kind,
                          XUI::DestroyMethod& destroy) -> std::shared_ptr<Engine::EngineObject> {
      requests.push_back(name + extension);
      destroy = method;
      const auto it = files.find(name);
      if (it == files.end()) return nullptr;
      (void)kind;
      auto asset = std::make_shared<Engine::UiPackageAsset>(name, it->second);
      given.push_back(asset);
      return asset;
    };
  }

  std::vector<std::pair<Engine::Severity, std::string>> lines;
  std::map<std::string, std::string> files;
  std::vector<std::string> requests;
  std::vector<std::shared_ptr<Engine::UiPackageAsset>> given;
};

// A small package: a component "Panel" with a background graph, a title text, a nested button
// item and a list of rows; a picture item; the row item.
inline const char* kPanelPackage = R"({
  "format": 1, "id": "pk000001", "name": "Demo", "atlases": ["Demo_atlas0"],
  "items": [
    {"id": "p1", "name": "Panel", "type": "component", "width": 400, "height": 300,
     "transitions": [{"name": "t0", "duration": 0.5}],
     "children": [
       {"type": "graph", "name": "bg", "width": 400, "height": 300, "color": "#336699",
        "relations": [{"target": "", "type": "size"}]},
       {"type": "text", "name": "title", "x": 10, "y": 10, "width": 380, "height": 40, "text": "Hello",
        "textId": "panel.title", "fontSize": 30, "align": "center"},
       {"type": "button", "name": "ok", "src": "b1", "x": 150, "y": 220, "title": "OK"},
       {"type": "list", "name": "rows", "y": 60, "width": 400, "height": 150, "defaultItem": "ui://pk000001r1",
        "items": 3, "lineGap": 5},
       {"type": "image", "name": "icon", "src": "pic", "x": 350, "y": 10, "width": 40, "height": 40}
     ]},
    {"id": "b1", "name": "Button", "type": "button", "width": 100, "height": 50,
     "children": [{"type": "text", "name": "title", "width": 100, "height": 50, "align": "center"}]},
    {"id": "r1", "name": "Row", "type": "component", "width": 400, "height": 40,
     "children": [{"type": "text", "name": "label", "width": 400, "height": 40}]},
    {"id": "pic", "name": "cat_icon", "type": "image", "width": 40, "height": 40}
  ]})";

}  // namespace OrvTest
