// Showing and hiding a form from a loaded package (the demo's update form, through SUIManager and
// the form manager) against building and removing the same object tree through the toolkit's own
// calls; the memory a shown form holds; drawing the update form into a PNG file.

#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "orv/Model.h"
#include "platform/engine/content/Resources.h"
#include "platform/engine/host/Host.h"
#include "platform/tween/Tween.h"
#include "platform/xui/Graph.h"
#include "platform/xui/Image.h"
#include "platform/xui/Package.h"
#include "platform/xui/PngRenderer.h"
#include "platform/xui/SkeletonObject.h"
#include "platform/xui/TextField.h"
#include "platform/xui/Transition.h"
#include "platform/xui/TreeDump.h"
#include "platform/xui/UIRoot.h"
#include "ui/SUIInfoAttribute.h"
#include "ui/SUIManager.h"

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>

// Bytes of the C++ allocations made while `counting` is on (and freed while it is on), for the
// memory of a shown form; the timed benchmarks run with it off. Not inlined: the compiler would
// otherwise pair std::free with the library's operator new in its checks.
namespace {
std::atomic<int64_t> liveBytes{0};
thread_local bool counting = false;
}
[[gnu::noinline]] void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (counting) liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  if (counting) liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

class QuietSink final : public OrvModel::ILogSink {
 public:
  void Write(OrvModel::LogSeverity, std::string_view) override {}
};

// The update form's descriptor on a form that builds nothing else (the demo form's tip rotation
// would leave a timer per show).
class BenchForm : public OrvModel::BaseUIForms {
 public:
  void InitUI() override {}
};

struct Fixture {
  Fixture() {
    OrvModel::Log::SetSink(&sink);
    Engine::Host::SetScreen(1080, 1920);
    Engine::Resources::SetRoot(ORV_DEMO_RESOURCES_DIR);
    OrvModel::RegisterEngineComponents();
    OrvModel::Assembly module = OrvModel::CreateModelAssembly();
    module.Register<BenchForm>(OrvModel::SUIInfoAttribute("Resources/UI/GengXin", "loading"));
    OrvModel::Game::EventSystem()->Add(OrvModel::DLLType::Model, std::move(module));
    OrvModel::Game::Scene()->AddComponent<OrvModel::UIManagerComponent>()->ScreenMatch();
    // One show loads the package; the measured shows find it loaded.
    OrvModel::SUIManager::AddUI<BenchForm>();
    formTree = XUI::DumpTree(*OrvModel::SUIManager::GetUI<BenchForm>()->GObject);
    formUrl = OrvModel::SUIManager::GetUI<BenchForm>()->GObject->resourceURL();
    OrvModel::SUIManager::RemoveUI<BenchForm>();
    skeleton = XUI::Skeleton::Read(std::string_view(R"({"name": "CatOrange", "width": 300, "height": 260,
      "animations": [{"name": "idle", "duration": 1.2}]})"), "bench");
    auto built = BuildByHand();
    if (XUI::DumpTree(*built) != formTree || built->resourceURL() != formUrl) {
      throw std::logic_error("the hand-built tree differs from the package's:\n" + XUI::DumpTree(*built) + "\n" + formTree);
    }
    built->Dispose();
    auto plain = BuildByHand(false);
    auto fromPackage = XUI::Package::CreateObject("GengXin", "loading");
    if (XUI::DumpTree(*plain) != XUI::DumpTree(*fromPackage)) throw std::logic_error("the plain trees differ");
    plain->Dispose();
    fromPackage->Dispose();
  }

  // The "loading" component of the demo package GengXin, made with the toolkit's own calls.
  std::shared_ptr<XUI::UIObject> BuildByHand(bool asForm = true) const {
    auto loading = XUI::UIObject::Make<XUI::UIComponent>();
    loading->SetName("loading");
    loading->SetResourceURL("ui://gengxin1load01");
    loading->SetSize(1080, 1920);
    loading->AddTransition(std::make_unique<XUI::Transition>("fadeIn", 0.3f));
    auto graph = [&](const char* name, float x, float y, float w, float h, XUI::Color color) {
      auto g = XUI::UIObject::Make<XUI::Graph>();
      g->SetName(name);
      g->SetXY(x, y);
      g->SetSize(w, h);
      g->SetColor(color);
      loading->AddChild(g);
      return g;
    };
    auto text = [&](const char* name, float x, float y, float w, float h, const char* content, float size, XUI::Color color) {
      auto t = XUI::UIObject::Make<XUI::TextField>();
      t->SetName(name);
      t->SetXY(x, y);
      t->SetSize(w, h);
      t->SetText(content);
      t->SetFontSize(size);
      t->SetColor(color);
      t->SetAlign(XUI::TextAlign::Center);
      loading->AddChild(t);
      return t;
    };
    auto bg = graph("bg", 0, 0, 1080, 1920, XUI::Color{0.96f, 0.9f, 0.78f, 1});
    bg->AddRelation(loading, XUI::RelationType::Size);
    auto logo = XUI::UIObject::Make<XUI::Image>();
    logo->SetName("logo");
    logo->SetXY(290, 260);
    logo->SetSize(500, 280);
    logo->SetSource("logo");
    loading->AddChild(logo);
    auto cat = XUI::UIObject::Make<XUI::SkeletonObject>();
    cat->SetName("cat");
    cat->SetXY(390, 640);
    cat->SetSize(300, 260);
    cat->SetSkeletonName("CatOrange");
    cat->SetSkeleton(skeleton);
    cat->Play("idle", true);
    loading->AddChild(cat);
    auto title = text("title", 0, 1060, 1080, 80, "Updating game content", 56, XUI::Color{0.35f, 0.24f, 0.1f, 1});
    title->SetTextId("update.title");
    graph("barBg", 140, 1220, 800, 40, XUI::Color{0.85f, 0.76f, 0.61f, 1});
    graph("GS_Value", 140, 1220, 320, 40, XUI::Color{0.88f, 0.48f, 0.25f, 1});
    text("ntip", 90, 1320, 900, 80, "", 36, XUI::Color{0.48f, 0.36f, 0.21f, 1});
    text("version", 0, 1780, 1080, 60, "Orv demo", 28, XUI::Color{0.6f, 0.5f, 0.38f, 1});
    if (!asForm) return loading;
    // What a form does with its object: follow the root, take 92 % of its height, sort, show.
    auto root = XUI::UIRoot::Instance();
    loading->AddRelation(root, XUI::RelationType::Size);
    loading->SetSize(root->width(), root->height() * 0.92f);
    loading->SetSortingOrder(100);
    return loading;
  }

  QuietSink sink;
  std::string formTree;
  std::string formUrl;
  std::shared_ptr<const XUI::Skeleton> skeleton;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void OrvShowHideForm(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    auto form = OrvModel::SUIManager::AddUI<BenchForm>();
    benchmark::DoNotOptimize(form.get());
    OrvModel::SUIManager::RemoveUI<BenchForm>();
  }
  state.SetItemsProcessed(state.iterations());
}

void BaselineShowHideForm(benchmark::State& state) {
  Fixture& fixture = Shared();
  auto root = XUI::UIRoot::Instance();
  for (auto _ : state) {
    auto tree = fixture.BuildByHand();
    root->AddChild(tree);
    benchmark::DoNotOptimize(tree.get());
    tree->Dispose();
  }
  state.SetItemsProcessed(state.iterations());
}

// The toolkit alone: the update form's tree made from the loaded package, against the same tree
// made by hand (both disposed again).
void OrvCreateFromPackage(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    auto tree = XUI::Package::CreateObject("GengXin", "loading");
    benchmark::DoNotOptimize(tree.get());
    tree->Dispose();
  }
  state.SetItemsProcessed(state.iterations());
}

void BaselineCreateFromPackage(benchmark::State& state) {
  Fixture& fixture = Shared();
  for (auto _ : state) {
    auto tree = fixture.BuildByHand(false);
    benchmark::DoNotOptimize(tree.get());
    tree->Dispose();
  }
  state.SetItemsProcessed(state.iterations());
}

// Bytes a shown form holds (its form object, UI tree, relations, the skeleton's tween): allocated
// by one show and not freed by it; 100 shows, each closed again afterwards.
void ShownFormMemory(benchmark::State& state) {
  Shared();
  int64_t bytes = 0;
  for (auto _ : state) {
    const int64_t before = liveBytes.load();
    counting = true;
    auto form = OrvModel::SUIManager::AddUI<BenchForm>();
    counting = false;
    bytes = liveBytes.load() - before;
    benchmark::DoNotOptimize(form.get());
    OrvModel::SUIManager::RemoveUI<BenchForm>();
  }
  state.counters["bytes_per_form"] = static_cast<double>(bytes);
}

void RenderUpdateFormPng(benchmark::State& state) {
  Shared();
  const std::string path = (std::filesystem::temp_directory_path() / "orv-bench-update-form.png").string();
  OrvModel::SUIManager::AddUI<BenchForm>();
  for (auto _ : state) XUI::PngRenderer::Render(*XUI::UIRoot::Instance(), path);
  OrvModel::SUIManager::RemoveUI<BenchForm>();
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations());
}

// The floor of the drawing: Cairo writing a blank image of the same size to PNG.
void RenderBlankSurfacePng(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "orv-bench-blank.png").string();
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1080, 1920);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
  }
  std::filesystem::remove(path);
}

BENCHMARK(OrvShowHideForm);
BENCHMARK(BaselineShowHideForm);
BENCHMARK(OrvCreateFromPackage);
BENCHMARK(BaselineCreateFromPackage);
BENCHMARK(ShownFormMemory)->Iterations(100);
BENCHMARK(RenderUpdateFormPng)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderBlankSurfacePng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
