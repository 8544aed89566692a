/*
 * Checks how packages are added, read, reloaded and removed, and how objects are built from their
 * items. The fixture's loader serves descriptions and atlases from the files table and logs what
 * was asked for in requests and what was handed out in given. Tests therefore change files before
 * AddPackage and inspect the logs after it. Further tests cover item URLs, error messages for
 * malformed descriptions, and list items that are pooled and reused.
 */
#include "platform/xui/Button.h"
#include "platform/xui/Image.h"
#include "platform/xui/ItemList.h"
#include "platform/xui/Package.h"
#include "platform/xui/TextField.h"
#include "platform/xui/Transition.h"
#include "platform/xui/TreeDump.h"
#include "platform/xui/XuiFixture.h"

#include <gtest/gtest.h>

using namespace XUI;

namespace {

class PackageTest : public OrvTest::XuiFixture {
 protected:
  // The keys carry no extension because the loader looks files up by name alone. The table belongs
  // to the fixture object, so a test may erase or overwrite entries without touching the next
  // test.
  void SetUp() override {
    XuiFixture::SetUp();
    files["Demo_fui"] = OrvTest::kPanelPackage;
    files["Demo_atlas0"] = "atlas bytes";
  }
};

TEST_F(PackageTest, BuildsTheAuthoredTreeWithRelationsTranslationsAndNestedItems) {
  // The description gives the title the text "Hello" and the textId "panel.title"; the translation
  // under that id wins, as the dump below shows.
  TranslationSource::Set({{"panel.title", "こんにちは"}});
  auto package = Package::AddPackage("Demo", Loader());
  EXPECT_EQ(requests, (std::vector<std::string>{"Demo_fui.json", "Demo_atlas0.png"}));
  auto panel = Package::CreateObject("Demo", "Panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->resourceURL(), "ui://pk000001p1");
  // The dump pins values that come from several places. The button node has no size of its own and
  // takes 100x50 from its item "b1". The rows lie 45 apart, 40 of row height plus a lineGap of 5.
  // The image shows its item's name, "cat_icon", although the node refers to it by the id "pic".
  EXPECT_EQ(DumpTree(*panel),
            "component \"Panel\" (0,0 400x300)\n"
            "  graph \"bg\" (0,0 400x300)\n"
            "  text \"title\" (10,10 380x40) text=\"こんにちは\"\n"
            "  button \"ok\" (150,220 100x50) title=\"OK\"\n"
            "    text \"title\" (0,0 100x50) text=\"OK\"\n"
            "  list \"rows\" (0,60 400x150)\n"
            "    component \"Row\" (0,0 400x40)\n"
            "      text \"label\" (0,0 400x40) text=\"\"\n"
            "    component \"Row\" (0,45 400x40)\n"
            "      text \"label\" (0,0 400x40) text=\"\"\n"
            "    component \"Row\" (0,90 400x40)\n"
            "      text \"label\" (0,0 400x40) text=\"\"\n"
            "  image \"icon\" (350,10 40x40) src=\"cat_icon\"\n");
  // Growing the panel by 100 and 50 has to grow the background by the same amounts.
  panel->SetSize(500, 350);
  auto bg = panel->asCom()->GetChild("bg");
  EXPECT_FLOAT_EQ(bg->width(), 500) << "the background has a size relation to its component";
  EXPECT_FLOAT_EQ(bg->height(), 350);
  ASSERT_NE(panel->asCom()->GetTransition("t0"), nullptr);
  EXPECT_FLOAT_EQ(panel->asCom()->GetTransition("t0")->duration(), 0.5f);
  // Each creation is a new tree.
  EXPECT_NE(Package::CreateObject("Demo", "Panel"), panel);
}

TEST_F(PackageTest, UrlsNameItemsByIdOrByName) {
  Package::AddPackage("Demo", Loader());
  EXPECT_EQ(Package::GetItemURL("Demo", "Row"), "ui://pk000001r1");
  EXPECT_EQ(Package::GetItemURL("Demo", "Nope"), "");
  EXPECT_EQ(Package::GetItemURL("Nope", "Row"), "");
  // Two spellings reach the same item: package id and item id run together, or package name and
  // item name with a slash between them.
  for (const char* url : {"ui://pk000001r1", "ui://Demo/Row"}) {
    auto row = Package::CreateObjectFromURL(url);
    ASSERT_NE(row, nullptr) << url;
    EXPECT_EQ(row->name(), "Row");
  }
  // An unknown id, a missing item part, an unknown name, a missing scheme and empty input each
  // give null instead of an exception, so callers have to check the result.
  for (const char* url : {"ui://pk000001zz", "ui://pk000001", "ui://Demo/Nope", "Demo/Row", "", "ui://"}) {
    EXPECT_EQ(Package::CreateObjectFromURL(url), nullptr) << url;
  }
}

TEST_F(PackageTest, AddingAPathTwiceLoadsOnceUnlessReloading) {
  auto first = Package::AddPackage("Demo", Loader());
  auto second = Package::AddPackage("Demo", Loader());
  // The same path gives back the same package object, and the loader passed the second time is not
  // asked for anything.
  EXPECT_EQ(first, second);
  EXPECT_EQ(requests.size(), 2u) << "description and atlas, read once";
  auto reloaded = Package::AddPackage("Demo", Loader(), true);
  EXPECT_NE(reloaded, first);
  EXPECT_EQ(requests.size(), 4u);
  // A reload replaces the entry instead of adding a second one. Handles to the old package, such
  // as first, remain distinct objects.
  EXPECT_EQ(Package::GetPackages().size(), 1u);
  EXPECT_EQ(Package::GetByName("Demo"), reloaded);

  // A reload that fails keeps the package that was there.
  files["Demo_fui"] = "{ not json";
  EXPECT_THROW(Package::AddPackage("Demo", Loader(), true), PackageError);
  EXPECT_EQ(Package::GetByName("Demo"), reloaded);
}

TEST_F(PackageTest, RemovingLetsGoOfFilesByTheirReleaseMethod) {
  // The loader keeps a handle to each file in given, in request order: the description at 0, the
  // atlas at 1. That is what lets the test ask about a file after its package is gone.
  Package::AddPackage("Demo", Loader(DestroyMethod::Unload));
  Package::RemovePackage("Demo");
  ASSERT_EQ(given.size(), 2u);
  EXPECT_TRUE(given[0]->IsLoaded()) << "unload: the owner keeps the file";
  EXPECT_EQ(Package::GetByName("Demo"), nullptr);
  EXPECT_EQ(Package::CreateObject("Demo", "Panel"), nullptr);

  // Without the clear, given[0] would still be the description from the Unload round and the last
  // check would look at the wrong file.
  given.clear();
  Package::AddPackage("Demo", Loader(DestroyMethod::Destroy));
  Package::RemovePackage("pk000001");  // by id
  EXPECT_FALSE(given[0]->IsLoaded()) << "destroy: the payload is released";
}

TEST_F(PackageTest, MissingFilesAreReported) {
  // A missing atlas costs only a warning and the package is still added, while a missing
  // description makes AddPackage throw.
  files.erase("Demo_atlas0");
  Package::AddPackage("Demo", Loader());
  EXPECT_EQ(Lines(Engine::Severity::Warning),
            std::vector<std::string>{"XUI: package \"Demo\": the package file \"Demo_atlas0\" was not found"});
  try {
    Package::AddPackage("Other", Loader());
    FAIL() << "a missing description is an error";
  } catch (const PackageError& e) {
    EXPECT_STREQ(e.what(), "package \"Other\": the package file \"Other_fui\" was not found");
  }
}

TEST_F(PackageTest, TwoPathsMayNotAddTheSamePackage) {
  // Both paths serve the same description, so id and name clash although the paths differ. The
  // second add throws and the first package stays registered.
  files["Copy_fui"] = files["Demo_fui"];
  Package::AddPackage("Demo", Loader());
  EXPECT_THROW(Package::AddPackage("Copy", Loader()), PackageError);
  EXPECT_EQ(Package::GetPackages().size(), 1u);
}

TEST_F(PackageTest, MalformedDescriptionsNameTheFaultAndThePath) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Faults inside one node or field are reported with a JSON path starting at "$". Faults in
  // references between items, a cycle or an unknown "src", name the item instead. In the relations
  // case "later" does exist, but after the node that refers to it: only earlier siblings can be
  // targets.
  const Case cases[] = {
      {"[]", "d: $: expected an object"},
      {R"({"format": 2, "id": "pk000001", "name": "D", "items": []})", "d: $.format: a package description has \"format\": 1"},
      {R"({"format": 1, "id": "PK-1", "name": "D", "items": []})", "d: $.id: a package id is 8 characters of 0-9 and a-z"},
      {R"({"format": 1, "id": "pk000001", "name": "A/B", "items": []})",
       "d: $.name: a package name is not empty and holds no \"/\""},
      {R"({"format": 1, "id": "pk000001", "name": "D", "items": [], "extra": 1})",
       "d: $.extra: unknown key (format, id, name, atlases, items)"},
      {R"({"format": 1, "id": "pk000001", "name": "D", "items": [
          {"id": "a", "name": "X", "type": "component"}, {"id": "a", "name": "Y", "type": "component"}]})",
       "d: $.items[1].id: another item has the id \"a\""},
      {R"({"format": 1, "id": "pk000001", "name": "D", "items": [
          {"id": "a", "name": "X", "type": "component", "children": [{"type": "video"}]}]})",
       "d: $.items[0].children[0].type: unknown node type \"video\" (component, button, text, graph, image, list, skeleton)"},
      {R"({"format": 1, "id": "pk000001", "name": "D", "items": [
          {"id": "a", "name": "X", "type": "component", "children": [{"type": "graph", "width": "wide"}]}]})",
       "d: $.items[0].children[0].width: expected a number"},
      {R"({"format": 1, "id": "pk000001", "name": "D", "items": [
          {"id": "a", "name": "X", "type": "component", "children": [{"type": "graph", "color": "red"}]}]})",
       "d: $.items[0].children[0].color: a colour is written #rrggbb or #rrggbbaa"},
      {R"({"format": 1, "id": "pk000001", "name": "D", "items": [
          {"id": "a", "name": "X", "type": "component", "children": [
            {"type": "graph", "name": "g", "relations": [{"target": "later"}]}, {"type": "graph", "name": "later"}]}]})",
       "d: $.items[0].children[0].relations: no earlier sibling is named \"later\""},
      {R"({"format": 1, "id": "pk000001", "name": "D", "items": [
          {"id": "a", "name": "X", "type": "component", "children": [{"type": "component", "src": "b"}]},
          {"id": "b", "name": "Y", "type": "component", "children": [{"type": "component", "src": "a"}]}]})",
       "d: item \"X\" contains itself through \"X\""},
      {R"({"format": 1, "id": "pk000001", "name": "D", "items": [
          {"id": "a", "name": "X", "type": "component", "children": [{"type": "component", "src": "missing"}]}]})",
       "d: item \"X\": \"src\" names no item of the package: \"missing\""},
  };
  // ReadDescription parses text without a loader or a registered package, so the cases cannot
  // affect one another. An accepted case is recorded as a failure and the loop goes on to the
  // rest.
  for (const Case& c : cases) {
    try {
      Package::ReadDescription(c.json, "d");
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const PackageError& e) {
      // The whole message is compared, so any change of wording, including the lists of known keys
      // and node types, has to be made here as well.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(PackageTest, ListsMakeItemsFromTheDefaultItemAndReuseThePool) {
  Package::AddPackage("Demo", Loader());
  auto panel = Package::CreateObject("Demo", "Panel");
  auto list = panel->asCom()->GetChild("rows")->asList();
  ASSERT_NE(list, nullptr);
  std::vector<int> rendered;
  // Setting the renderer does not render the three rows already there; the first call comes from
  // SetNumItems below.
  list->itemRenderer = [&](int index, UIObject& item) {
    rendered.push_back(index);
    item.asCom()->GetChild("label")->asTextField()->SetText("row " + std::to_string(index));
  };
  auto first = list->GetChildAt(0);
  // Going from three rows to one puts two in the pool and renders index 0. Going to four then
  // takes those two back, makes one new row and renders 0 to 3, which gives {0, 0, 1, 2, 3}.
  list->SetNumItems(1);
  EXPECT_EQ(list->PoolSize(), 2u);
  list->SetNumItems(4);
  EXPECT_EQ(list->PoolSize(), 0u) << "pooled items come back before new ones are made";
  EXPECT_EQ(rendered, (std::vector<int>{0, 0, 1, 2, 3}));
  EXPECT_EQ(list->GetChildAt(0), first);
  EXPECT_FLOAT_EQ(list->GetChildAt(3)->y(), 3 * 45);
  EXPECT_EQ(list->GetChildAt(3)->asCom()->GetChild("label")->asTextField()->text(), "row 3");
  // A default item written by name pools the same way (items carry their id URL).
  list->SetDefaultItem("ui://Demo/Row");
  // All four rows go to the pool and come back, with the first one at index 0 again. If the pool
  // were keyed by the URL as written, rows made under the id URL would not be found and would stay
  // in the pool.
  list->SetNumItems(0);
  list->SetNumItems(4);
  EXPECT_EQ(list->PoolSize(), 0u);
  EXPECT_EQ(list->GetChildAt(0), first);
  // Counts outside 0 to kMaxItems are refused with an exception, not clamped.
  EXPECT_THROW(list->SetNumItems(-1), std::invalid_argument);
  EXPECT_THROW(list->SetNumItems(ItemList::kMaxItems + 1), std::invalid_argument);
}

}  // namespace
