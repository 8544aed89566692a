// Reading every configuration table: ConfigComponent::Load over seven tables of 100,000 lines in
// all (every member of every record set), against parsing the same lines into generic JSON
// values without mapping them onto records.

#include "config/AchievementConfig.h"
#include "config/CatConfig.h"
#include "config/ConfigComponent.h"
#include "config/ConfigTypes.h"
#include "config/FurnitureConfig.h"
#include "config/GoodsConfig.h"
#include "config/ItemConfig.h"
#include "config/LevelConfig.h"
#include "config/SynthesisConfig.h"
#include "content/ContentTypes.h"
#include "content/ResourcesComponent.h"
#include "core/DLLType.h"
#include "core/EventSystem.h"
#include "core/Game.h"
#include "core/Log.h"
#include "core/Scene.h"
#include "platform/engine/content/ContentWriter.h"
#include "platform/engine/host/Host.h"

#include "BaselineReporter.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace OrvModel;

// Drops the load log lines of the set-up.
class QuietSink final : public ILogSink {
 public:
  void Write(LogSeverity, std::string_view) override {}
};

// Must equal the sum of the line counts given to the tables in Fixture (10,000 + 15,000 + 15,000 +
// 10,000 + 20,000 + 15,000 + 15,000). Both benchmarks compare it with the lines really generated
// and use it as their item count, so a change to one table needs a change here.
constexpr int TotalLines = 100'000;

struct Table {
  std::string name;
  const TypeInfo* type;
  int lines;
  // The table's JSON objects, one to a line with a newline after each; it becomes the text asset
  // of the same name in the bundle.
  std::string text;
};

// Nothing is escaped, so a value must hold no quote, backslash or control character, or the line
// stops being valid JSON.
std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// One line of table `name` with id `id`, every member set, text varied by id.
std::string Line(const std::string& name, int id, std::mt19937& rng) {
  const std::string n = std::to_string(id);
  // Gives a number from 0 to below - 1 as text, so num(6) yields 0 to 5. `below` must be positive,
  // as it is the divisor. Each call advances the shared generator, so adding or removing one
  // changes the values that follow.
  const auto num = [&](int below) { return std::to_string(rng() % static_cast<unsigned>(below)); };
  // The object stays open until the return adds the brace. Each helper appends its own leading
  // comma, which works because Id is already there. For GoodsConfig with id 1000 and a draw of 37
  // the result is {"Id": 1000, "icon": "goods_icon_1000", "buyNum": 37}.
  std::string l = "{\"Id\": " + n;
  const auto str = [&](const char* key, const std::string& value) { l += ", \"" + std::string(key) + "\": " + Quote(value); };
  const auto integer = [&](const char* key, const std::string& value) { l += ", \"" + std::string(key) + "\": " + value; };
  // Adds five members from one prefix: the plain key and four with a language suffix. With prefix
  // "name", base "Whiskers" and id 1000, name is "Whiskers 1000" and name_english is "Whiskers
  // number 1000".
  const auto names = [&](const char* prefix, const std::string& base) {
    const std::string p(prefix);
    str(p.c_str(), base + " " + n);
    str((p + "_chinese").c_str(), "小猫" + n + "号");
    str((p + "_english").c_str(), base + " number " + n);
    str((p + "_traditionalChinese").c_str(), "小貓" + n + "號");
    str((p + "_korean").c_str(), "고양이 " + n);
  };
  // The branches compare against the names listed in Fixture; a name that matches none of them
  // yields an object with only its Id.
  if (name == "AchievementConfig") {
    str("icon", "achievement_icon_" + n);
    str("cucolorisIcon", "achievement_shadow_" + n);
    str("desc", "Collect " + num(500) + " fish in one day");
    str("desc_chinese", "一天内收集" + num(500) + "条鱼");
    str("desc_english", "Collect " + num(500) + " fish in a single day");
    str("desc_traditionalChinese", "一天內收集" + num(500) + "條魚");
    str("desc_korean", "하루에 물고기 " + num(500) + "마리 모으기");
  } else if (name == "CatConfig") {
    names("name", "Whiskers");
    integer("star", num(6));
    str("skeletonAsset", "cat_skeleton_" + num(40));
    str("skeletonName", "cat_" + n);
    str("icon", "cat_icon_" + n);
    str("cucolorisIcon", "cat_shadow_" + n);
    integer("points", num(10000));
  } else if (name == "FurnitureConfig") {
    integer("type", num(12));
    names("name", "Cushion");
    str("sceneIcon", "furniture_scene_" + n);
    str("icon", "furniture_icon_" + n);
    str("cucolorisIcon", "furniture_shadow_" + n);
    // Three draws joined into one string member, such as "12,5,80", not a JSON array.
    str("probability", num(100) + "," + num(100) + "," + num(100));
    integer("randomWeight", num(1000));
  } else if (name == "GoodsConfig") {
    str("icon", "goods_icon_" + n);
    integer("buyNum", num(100));
  } else if (name == "ItemConfig") {
    names("name", "Yarn ball");
    str("sceneIcon", "item_scene_" + n);
    str("itemIcon", "item_icon_" + n);
  } else if (name == "LevelConfig") {
    str("chapter", "chapter_" + num(30));
    integer("level", n);
    // Written without quotes so that it parses as a JSON boolean; about one line in five is true.
    l += std::string(", \"special\": ") + (rng() % 5 == 0 ? "true" : "false");
    str("losts", num(200) + "|" + num(200) + "|" + num(200));
    names("prompt", "Find the hidden kitten");
  } else if (name == "SynthesisConfig") {
    integer("item1", num(20000));
    integer("item2", num(20000));
    integer("item3", num(20000));
  }
  return l + "}";
}

// The content folder with "config.bndl", the bundle manager holding it, and a configuration
// component already woken (so the tables exist once before timing).
struct Fixture {
  Fixture() {
    Log::SetSink(&sink);
    dir = fs::temp_directory_path() / ("orv-bench-config-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    Engine::Host::Reset();
    // Set before LoadBundle below, which is given only the bundle's file name.
    Engine::Host::SetContentFolder(dir.string());
    RegisterContentEngineComponents();

    tables = {{"AchievementConfig", &TypeInfo::Of<AchievementConfig>(), 10'000, {}},
              {"CatConfig", &TypeInfo::Of<CatConfig>(), 15'000, {}},
              {"FurnitureConfig", &TypeInfo::Of<FurnitureConfig>(), 15'000, {}},
              {"GoodsConfig", &TypeInfo::Of<GoodsConfig>(), 10'000, {}},
              {"ItemConfig", &TypeInfo::Of<ItemConfig>(), 20'000, {}},
              {"LevelConfig", &TypeInfo::Of<LevelConfig>(), 15'000, {}},
              {"SynthesisConfig", &TypeInfo::Of<SynthesisConfig>(), 15'000, {}}};
    // The fixed seed makes the generator give the same sequence on every run, so timings of
    // different runs compare the same data.
    std::mt19937 rng(7);
    Engine::ContentWriter writer;
    std::string data;
    for (Table& table : tables) {
      for (int i = 0; i < table.lines; ++i) {
        // Ids start at 1000 in every table, so a table of 10,000 lines has ids 1000 to 10999. They
        // are unique within a table but repeat from one table to the next.
        const std::string line = Line(table.name, 1000 + i, rng);
        table.text += line + "\n";
        // The same string goes into the table text for Load and into this list for the baseline,
        // so both sides parse identical JSON.
        lines.push_back(line);
      }
      writer.AddAsset(table.name, Engine::AssetType::Text, table.text);
      // The separator is added only once data holds an entry, which keeps a stray comma out of the
      // array spliced into the template below.
      data += (data.empty() ? "" : ", ") + std::string(R"({"key": ")") + table.name + R"(", "asset": ")" +
              table.name + "\"}";
    }
    writer.AddAsset("Config", Engine::AssetType::Template,
                    R"({"name": "Config", "components": [{"type": "ReferenceCollector", "fields": {"data": [)" + data +
                        "]}}]}");
    writer.WriteBundle((dir / "config.bndl").string());

    Game::Close();
    // The types are registered before any component is added, and the bundle is loaded before
    // ConfigComponent is added, because waking that component already reads the tables.
    Game::EventSystem()->Add(DLLType::Model,
                             Assembly("Bench").Append(ContentResourceTypes()).Append(ConfigTypes()));
    resources = Game::Scene()->AddComponent<ResourcesComponent>();
    resources->LoadBundle("config.bndl");
    config = Game::Scene()->AddComponent<ConfigComponent>();
  }
  ~Fixture() {
    // Runs while sink still exists, since members are destroyed only after this body.
    Game::Close();
    Engine::Host::Reset();
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing out of the
    // destructor.
    fs::remove_all(dir, ec);
  }

  // True when every table holds exactly its lines.
  bool Complete() const {
    for (const Table& table : tables) {
      const ACategory<>* category = config->GetCategory(*table.type);
      // Compares counts only, not the contents of the records; a table with no category fails as
      // well.
      if (category == nullptr || static_cast<int>(category->GetAll().size()) != table.lines) return false;
    }
    return true;
  }

  QuietSink sink;
  fs::path dir;
  std::vector<Table> tables;
  std::vector<std::string> lines;
  ResourcesComponent* resources = nullptr;
  ConfigComponent* config = nullptr;
};

// The fixture is built on the first call and shared by both benchmarks. Each calls this before its
// timing loop, so generating the lines and writing the bundle are not measured.
Fixture& Tables() {
  static Fixture fixture;
  return fixture;
}

void OrvConfigLoad(benchmark::State& state) {
  Fixture& fixture = Tables();
  // SkipWithError does not return from the function; it marks the run as failed, and the loop
  // below then makes no iterations.
  if (static_cast<int>(fixture.lines.size()) != TotalLines) state.SkipWithError("wrong line count");
  for (auto _ : state) {
    fixture.config->Load();
    benchmark::DoNotOptimize(fixture.config->allConfig.size());
  }
  // Checked after the loop so that it costs no measured time; it sees the tables as the last Load
  // left them.
  if (!fixture.Complete()) state.SkipWithError("a table did not read every line");
  state.counters["items"] = TotalLines;
  // This takes the total over the whole run, while the counter above is per iteration: 10
  // iterations give 1,000,000 items here.
  state.SetItemsProcessed(state.iterations() * TotalLines);
}
BENCHMARK(OrvConfigLoad)->Unit(benchmark::kMillisecond);

void BaselineConfigLoad(benchmark::State& state) {
  const Fixture& fixture = Tables();
  if (static_cast<int>(fixture.lines.size()) != TotalLines) state.SkipWithError("wrong line count");
  for (auto _ : state) {
    size_t members = 0;
    for (const std::string& line : fixture.lines) {
      // The value is destroyed at the end of each turn, so the time includes freeing the parsed
      // tree as well as building it.
      boost::json::value value = boost::json::parse(line);
      members += value.as_object().size();
      benchmark::DoNotOptimize(value);
    }
    benchmark::DoNotOptimize(members);
  }
  state.counters["items"] = TotalLines;
  state.SetItemsProcessed(state.iterations() * TotalLines);
}
BENCHMARK(BaselineConfigLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return OrvBench::RunWithBaselines(argc, argv); }
