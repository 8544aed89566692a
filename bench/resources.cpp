// The bundle manager's warm paths: LoadBundle + UnloadBundle of a bundle whose dependency graph
// holds 50 bundles, all already open, against the same number of hash-map count updates; and
// GetAsset, given a bundle name and a capitalised asset name as callers write them, against the
// plain case-insensitive lookup (lower-case the key into a reused buffer, then a hash-map
// lookup) and against a raw lookup of the lower-case key built beforehand; for one key, and for
// every asset of the graph in turn with bundle names in mixed case.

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
#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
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

// The names as a caller passes them: the bundle name in lower case, the asset name capitalised.
constexpr std::string_view kBundleName = "layer2_3.bndl";
constexpr std::string_view kAssetName = "Config";

void OrvGetAsset(benchmark::State& state) {
  auto& fixture = Shared();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.resources->GetAsset(kBundleName, kAssetName));
  }
  state.counters["items"] = 1;
  state.SetItemsProcessed(state.iterations());
}

// The plain way to look up a key case-insensitively: the key "bundle/asset" lower-cased into a
// buffer kept across calls (so no allocation), then a hash-map lookup of it.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

template <class Map>
const std::shared_ptr<Engine::Asset>& PlainLookup(const Map& cache, std::string& key, std::string_view bundle,
                                                  std::string_view asset) {
  key.resize(bundle.size() + 1 + asset.size());
  char* out = std::transform(bundle.begin(), bundle.end(), key.data(), LowerAscii);
  *out++ = '/';
  std::transform(asset.begin(), asset.end(), out, LowerAscii);
  return cache.find(key)->second;
}

template <class Map>
void PlainGetAsset(benchmark::State& state) {
  auto& fixture = Shared();
  const Map cache(fixture.resources->resourceCache.begin(), fixture.resources->resourceCache.end());
  std::string key;
  for (auto _ : state) {
    // GetAsset hands out a shared reference; the baseline copies one too.
    std::shared_ptr<Engine::Asset> asset = PlainLookup(cache, key, kBundleName, kAssetName);
    benchmark::DoNotOptimize(asset);
  }
  state.counters["items"] = 1;
  state.SetItemsProcessed(state.iterations());
}

using StdCache = std::unordered_map<std::string, std::shared_ptr<Engine::Asset>>;
using FlatCache = boost::unordered_flat_map<std::string, std::shared_ptr<Engine::Asset>>;

void BaselineGetAsset(benchmark::State& state) { PlainGetAsset<StdCache>(state); }
void FlatGetAsset(benchmark::State& state) { PlainGetAsset<FlatCache>(state); }

// The stricter reference: a raw lookup of the lower-case key built once, outside the loop. It
// leaves out the folding a case-insensitive lookup must do, so GetAsset is shown against it too
// (the same loop under a second name, so that the table pairs them).
template <class Names>
void PrebuiltKeyLookups(benchmark::State& state, const Names& names) {
  auto& fixture = Shared();
  const StdCache cache(fixture.resources->resourceCache.begin(), fixture.resources->resourceCache.end());
  std::vector<std::string> keys;
  for (const auto& [bundle, asset] : names) keys.push_back(ResourcesComponent::AssetKey(bundle, asset));
  for (auto _ : state) {
    for (const auto& key : keys) {
      std::shared_ptr<Engine::Asset> asset = cache.find(key)->second;
      benchmark::DoNotOptimize(asset);
    }
  }
  state.counters["items"] = static_cast<double>(keys.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void OrvGetAssetVsPrebuiltKey(benchmark::State& state) { OrvGetAsset(state); }
void BaselineGetAssetVsPrebuiltKey(benchmark::State& state) {
  auto& fixture = Shared();
  const StdCache cache(fixture.resources->resourceCache.begin(), fixture.resources->resourceCache.end());
  const std::string key = ResourcesComponent::AssetKey(kBundleName, kAssetName);
  for (auto _ : state) {
    std::shared_ptr<Engine::Asset> asset = cache.find(key)->second;
    benchmark::DoNotOptimize(asset);
  }
  state.counters["items"] = 1;
  state.SetItemsProcessed(state.iterations());
}

// Every asset of the graph in turn, with bundle names in mixed case as callers write them
// ("Layer0_1.bndl", "LAYER0_2.BNDL"), so that neither side sees one key only.
std::vector<std::pair<std::string, std::string>> MixedNames() {
  std::vector<std::pair<std::string, std::string>> names;
  int i = 0;
  for (const auto& [key, asset] : Shared().resources->resourceCache) {
    std::string bundle = key.substr(0, key.rfind('/'));
    if (i % 3 == 1) bundle[0] = static_cast<char>(bundle[0] - 'a' + 'A');
    if (i % 3 == 2) {
      for (char& c : bundle) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    names.emplace_back(std::move(bundle), "Config");
    ++i;
  }
  return names;
}

void OrvGetAssetMixed(benchmark::State& state) {
  auto& fixture = Shared();
  const auto names = MixedNames();
  for (auto _ : state) {
    for (const auto& [bundle, asset] : names) benchmark::DoNotOptimize(fixture.resources->GetAsset(bundle, asset));
  }
  state.counters["items"] = static_cast<double>(names.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

template <class Map>
void PlainGetAssetMixed(benchmark::State& state) {
  auto& fixture = Shared();
  const Map cache(fixture.resources->resourceCache.begin(), fixture.resources->resourceCache.end());
  const auto names = MixedNames();
  std::string key;
  for (auto _ : state) {
    for (const auto& [bundle, asset] : names) {
      std::shared_ptr<Engine::Asset> found = PlainLookup(cache, key, bundle, asset);
      benchmark::DoNotOptimize(found);
    }
  }
  state.counters["items"] = static_cast<double>(names.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void BaselineGetAssetMixed(benchmark::State& state) { PlainGetAssetMixed<StdCache>(state); }
void FlatGetAssetMixed(benchmark::State& state) { PlainGetAssetMixed<FlatCache>(state); }

void OrvGetAssetMixedVsPrebuiltKey(benchmark::State& state) { OrvGetAssetMixed(state); }
void BaselineGetAssetMixedVsPrebuiltKey(benchmark::State& state) { PrebuiltKeyLookups(state, MixedNames()); }

BENCHMARK(OrvLoadUnloadGraph);
BENCHMARK(BaselineLoadUnloadGraph);
BENCHMARK(OrvGetAsset);
BENCHMARK(BaselineGetAsset);
BENCHMARK(OrvGetAssetVsPrebuiltKey);
BENCHMARK(BaselineGetAssetVsPrebuiltKey);
BENCHMARK(OrvGetAssetMixed);
BENCHMARK(BaselineGetAssetMixed);
BENCHMARK(OrvGetAssetMixedVsPrebuiltKey);
BENCHMARK(BaselineGetAssetMixedVsPrebuiltKey);
// The same plain lookup in Boost's flat map, which is slower here than the standard map with
// its hash of the whole key: shown so that the baseline is seen to be the faster plain choice.
BENCHMARK(FlatGetAsset);
BENCHMARK(FlatGetAssetMixed);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
