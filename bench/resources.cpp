// The bundle manager's warm paths: LoadBundle + UnloadBundle of a bundle whose dependency graph
// holds 50 bundles, all already open, against the same number of hash-map count updates; and
// GetAsset against a raw hash-map lookup of the same key.

#include "content/ContentTypes.h"
#include "content/ResourcesComponent.h"
#include "core/EventSystem.h"
#include "core/DLLType.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/host/Host.h"

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using OrvModel::ResourcesComponent;

// Drops the load log lines of the set-up.
class QuietSink final : public OrvModel::ILogSink {
 public:
  void Write(OrvModel::LogSeverity, std::string_view) override {}
};

// 50 bundles in 5 layers of 10: each bundle needs the one below it in its column, and "root.bndl"
// needs all 50. Every bundle is loaded once and kept in use, so the measured loads are warm.
struct Fixture {
  static constexpr int Layers = 5;
  static constexpr int Columns = 10;

  Fixture() {
    OrvModel::Log::SetSink(&sink);
    dir = fs::temp_directory_path() / ("orv-bench-resources-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    Engine::Host::SetContentFolder(dir.string());

    std::vector<Engine::BundleManifestEntry> manifest;
    Engine::BundleManifestEntry root{"root.bndl", {}};
    for (int layer = 0; layer < Layers; ++layer) {
      for (int column = 0; column < Columns; ++column) {
        Engine::BundleManifestEntry entry{Name(layer, column), {}};
        if (layer > 0) entry.dependencies.push_back(Name(layer - 1, column));
        root.dependencies.push_back(entry.name);
        manifest.push_back(std::move(entry));
      }
    }
    manifest.push_back(root);
    for (const auto& entry : manifest) {
      Engine::ContentWriter writer;
      writer.AddAsset("Config", Engine::AssetType::Text, "payload of " + entry.name);
      writer.WriteBundle((dir / entry.name).string());
    }

    OrvModel::Game::EventSystem()->Add(OrvModel::DLLType::Model, OrvModel::ContentResourceTypes());
    resources = OrvModel::Game::Scene()->AddComponent<ResourcesComponent>();
    ResourcesComponent::BundleManifestObject =
        std::make_shared<Engine::BundleManifestAsset>("StreamingAssets", manifest);
    resources->LoadBundle("root.bndl");
    for (const auto& entry : manifest) counts[entry.name] = 1;
  }
  ~Fixture() {
    OrvModel::Game::Close();
    ResourcesComponent::BundleManifestObject = nullptr;
    std::error_code ec;
    fs::remove_all(dir, ec);
    OrvModel::Log::SetSink(nullptr);
  }

  static std::string Name(int layer, int column) {
    return "layer" + std::to_string(layer) + "_" + std::to_string(column) + ".bndl";
  }

  QuietSink sink;
  fs::path dir;
  ResourcesComponent* resources = nullptr;
  std::unordered_map<std::string, int> counts;
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void OrvLoadUnloadGraph(benchmark::State& state) {
  auto& fixture = Shared();
  const int64_t bundles = static_cast<int64_t>(fixture.counts.size());
  for (auto _ : state) {
    fixture.resources->LoadBundle("root.bndl");
    fixture.resources->UnloadBundle("root.bndl");
  }
  state.counters["items"] = static_cast<double>(bundles);
  state.SetItemsProcessed(state.iterations() * bundles);
}

// One count increment and one decrement per bundle of the graph, looked up by name.
void BaselineLoadUnloadGraph(benchmark::State& state) {
  auto& fixture = Shared();
  std::vector<std::string> names;
  for (const auto& [name, count] : fixture.counts) names.push_back(name);
  const int64_t bundles = static_cast<int64_t>(names.size());
  for (auto _ : state) {
    for (const auto& name : names) ++fixture.counts.find(name)->second;
    for (const auto& name : names) --fixture.counts.find(name)->second;
    benchmark::ClobberMemory();
  }
  state.counters["items"] = static_cast<double>(bundles);
  state.SetItemsProcessed(state.iterations() * bundles);
}

void OrvGetAsset(benchmark::State& state) {
  auto& fixture = Shared();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.resources->GetAsset("layer2_3.bndl", "Config"));
  }
  state.counters["items"] = 1;
  state.SetItemsProcessed(state.iterations());
}

void BaselineGetAsset(benchmark::State& state) {
  auto& fixture = Shared();
  // A plain hash map of the same entries, looked up with the lower-case key already built.
  const std::unordered_map<std::string, std::shared_ptr<Engine::Asset>> cache(fixture.resources->resourceCache.begin(),
                                                                              fixture.resources->resourceCache.end());
  const std::string key = "layer2_3.bndl/config";
  for (auto _ : state) {
    // GetAsset hands out a shared reference; the baseline copies one too.
    std::shared_ptr<Engine::Asset> asset = cache.find(key)->second;
    benchmark::DoNotOptimize(asset);
  }
  state.counters["items"] = 1;
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(OrvLoadUnloadGraph);
BENCHMARK(BaselineLoadUnloadGraph);
BENCHMARK(OrvGetAsset);
BENCHMARK(BaselineGetAsset);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
