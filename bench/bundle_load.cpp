// Bundle loading: opening a bundle and loading every asset, against the same work done the plain
// way (the file read whole, every entry's CRC-32 checked, the index parsed, and for each asset its
// name, type and a view of its bytes in the one file buffer); and asset lookup by name, against a
// plain hash map.

#include "platform/engine/content/ContentBundle.h"
#include "platform/engine/content/ContentWriter.h"

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <libdeflate.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The two bundles, written once into a temporary folder: 20,000 assets of 1 KiB and 4 assets of
// 5 MiB, stored uncompressed (about 20 MiB each).
struct Fixture {
  struct Bundle {
    std::string path;
    std::vector<std::string> names;
    int64_t payloadBytes = 0;
  };

  Fixture() {
    dir = fs::temp_directory_path() / ("orv-bench-bundles-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    bundles.push_back(Write("small.bndl", 20000, 1024));
    bundles.push_back(Write("large.bndl", 4, 5 << 20));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  Bundle Write(const std::string& name, int count, size_t size) {
    std::mt19937 rng(42);
    Engine::ContentWriter writer(name);
    writer.SetDefaultCompression(Engine::EntryCompression::Store);
    Bundle bundle;
    for (int i = 0; i < count; ++i) {
      std::string payload(size, '\0');
      for (auto& c : payload) c = static_cast<char>('a' + rng() % 26);
      bundle.names.push_back("asset" + std::to_string(i));
      writer.AddAsset(bundle.names.back(), Engine::AssetType::Text, std::move(payload));
      bundle.payloadBytes += static_cast<int64_t>(size);
    }
    bundle.path = (dir / name).string();
    writer.WriteBundle(bundle.path);
    return bundle;
  }

  fs::path dir;
  std::vector<Bundle> bundles;
};

const Fixture& Bundles() {
  static const Fixture fixture;
  return fixture;
}

void OrvBundleLoad(benchmark::State& state) {
  const auto& bundle = Bundles().bundles.at(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto open = Engine::ContentBundle::LoadFromFile(bundle.path);
    auto assets = open->LoadAllAssets();
    benchmark::DoNotOptimize(assets.data());
    if (assets.size() != bundle.names.size()) state.SkipWithError("not every asset loaded");
  }
  state.counters["items"] = static_cast<double>(bundle.payloadBytes);
  state.SetBytesProcessed(state.iterations() * bundle.payloadBytes);
}
BENCHMARK(OrvBundleLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Little-endian fields of the archive's records.
uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// What the plain loader hands its caller for each asset.
struct PlainAsset {
  std::string name;
  std::string type;
  std::string_view bytes;  // into the file buffer, which the loader keeps
};

// The same bytes read the plain way: the whole file in one read, its central directory walked
// into a hash map of entry name to bytes, and every entry's stored bytes checked against the
// entry's CRC-32 with libdeflate's CRC (carry-less multiply folding, the fastest CRC-32 packaged
// on Debian 12); the deflated index entry inflated first. The index is then parsed with
// Boost.JSON (into one arena) and each asset gets its name, its type and a view of its entry's
// bytes in the file buffer.
void BaselineBundleLoad(benchmark::State& state) {
  const auto& bundle = Bundles().bundles.at(static_cast<size_t>(state.range(0)));
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  std::vector<uint8_t> inflated;
  for (auto _ : state) {
    std::ifstream in(bundle.path, std::ios::binary);
    const size_t fileSize = fs::file_size(bundle.path);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[fileSize]);  // no zero fill: the read fills it
    const std::span<const uint8_t> bytes(buffer.get(), fileSize);
    in.read(reinterpret_cast<char*>(buffer.get()), static_cast<std::streamsize>(fileSize));
    // End of central directory: the last 22 bytes (the bundles carry no archive comment).
    const uint8_t* end = bytes.data() + bytes.size() - 22;
    if (Le32(end) != 0x06054b50) {
      state.SkipWithError("no end of central directory");
      break;
    }
    const uint32_t entries = Le16(end + 10);
    const uint8_t* at = bytes.data() + Le32(end + 16);
    uint32_t checked = 0;
    std::unordered_map<std::string_view, std::string_view> byEntry;
    byEntry.reserve(entries);
    std::string_view index;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t method = Le16(at + 10);
      const uint32_t crc = Le32(at + 16);
      const uint32_t size = Le32(at + 20);
      const uint8_t* local = bytes.data() + Le32(at + 42);
      const uint8_t* data = local + 30 + Le16(local + 26) + Le16(local + 28);
      const std::string_view entryName(reinterpret_cast<const char*>(at + 46), Le16(at + 28));
      if (method == 0) {
        if (static_cast<uint32_t>(libdeflate_crc32(0, data, size)) == crc) ++checked;
        byEntry.emplace(entryName, std::string_view(reinterpret_cast<const char*>(data), size));
      } else {
        // The bundle's index entry is deflated: inflated (libdeflate too), then checked.
        inflated.resize(Le32(at + 24));
        if (libdeflate_deflate_decompress(inflater, data, size, inflated.data(), inflated.size(), nullptr) ==
                LIBDEFLATE_SUCCESS &&
            static_cast<uint32_t>(libdeflate_crc32(0, inflated.data(), inflated.size())) == crc) {
          ++checked;
        }
        if (entryName == "bundle.json") index = std::string_view(reinterpret_cast<const char*>(inflated.data()), inflated.size());
      }
      at += 46 + Le16(at + 28) + Le16(at + 30) + Le16(at + 32);
    }
    if (checked != entries) state.SkipWithError("CRC mismatch");
    boost::json::monotonic_resource arena;
    const boost::json::value doc = boost::json::parse(index, &arena);
    const boost::json::array& list = doc.at("assets").as_array();
    std::vector<PlainAsset> assets;
    assets.reserve(list.size());
    for (const auto& item : list) {
      const boost::json::object& o = item.as_object();
      auto found = byEntry.find(std::string_view(o.at("entry").as_string()));
      if (found == byEntry.end()) {
        state.SkipWithError("missing entry");
        break;
      }
      assets.push_back({std::string(o.at("name").as_string()), std::string(o.at("type").as_string()), found->second});
    }
    if (assets.size() != bundle.names.size()) state.SkipWithError("not every asset listed");
    benchmark::DoNotOptimize(assets.data());
    benchmark::DoNotOptimize(bytes.data());
  }
  libdeflate_free_decompressor(inflater);
  state.counters["items"] = static_cast<double>(bundle.payloadBytes);
  state.SetBytesProcessed(state.iterations() * bundle.payloadBytes);
}
BENCHMARK(BaselineBundleLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void OrvAssetLookup(benchmark::State& state) {
  const auto& bundle = Bundles().bundles.at(0);
  auto open = Engine::ContentBundle::LoadFromFile(bundle.path);
  open->LoadAllAssets();
  for (auto _ : state) {
    for (const auto& name : bundle.names) {
      std::shared_ptr<Engine::Asset> asset = open->LoadAsset(name);
      benchmark::DoNotOptimize(asset);
    }
  }
  state.counters["items"] = static_cast<double>(bundle.names.size());
}
BENCHMARK(OrvAssetLookup);

void BaselineAssetLookup(benchmark::State& state) {
  const auto& bundle = Bundles().bundles.at(0);
  auto open = Engine::ContentBundle::LoadFromFile(bundle.path);
  const auto assets = open->LoadAllAssets();
  std::unordered_map<std::string, std::shared_ptr<Engine::Asset>> byName;
  for (const auto& asset : assets) byName.emplace(asset->Name(), asset);
  for (auto _ : state) {
    for (const auto& name : bundle.names) {
      std::shared_ptr<Engine::Asset> asset = byName.find(name)->second;  // handed out by value, as LoadAsset does
      benchmark::DoNotOptimize(asset);
    }
  }
  state.counters["items"] = static_cast<double>(bundle.names.size());
}
BENCHMARK(BaselineAssetLookup);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
