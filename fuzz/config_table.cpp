// Fuzzes the configuration-table reader: the first byte picks one of the seven tables, the rest is
// the table text (one JSON record per line). A refusal is an Exception; a table that reads holds
// one record per non-blank line under unique ids, finds each record by id, and each record reads
// back from its own JSON text to the same text.

#include "config/AchievementConfigCategory.h"
#include "config/CatConfigCategory.h"
#include "config/FurnitureConfigCategory.h"
#include "config/GoodsConfigCategory.h"
#include "config/ItemConfigCategory.h"
#include "config/LevelConfigCategory.h"
#include "config/SynthesisConfigCategory.h"
#include "core/Exception.h"
#include "core/JsonHelper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>

namespace {

using namespace OrvModel;

[[noreturn]] void Finding() { std::abort(); }

std::size_t NonBlankLines(std::string_view text) {
  std::size_t count = 0;
  for (;;) {
    const auto end = text.find('\n');
    if (text.substr(0, end).find_first_not_of(" \t\r\n\v\f") != std::string_view::npos) ++count;
    if (end == std::string_view::npos) return count;
    text.remove_prefix(end + 1);
  }
}

template <class Category>
void ReadTable(std::string_view text) {
  using Record = typename Category::ConfigRecord;
  Category table;
  try {
    table.ReadText(text);
  } catch (const Exception&) {
    if (!table.dict.empty() && table.dict.size() >= NonBlankLines(text)) Finding();  // failed, yet complete
    return;
  }
  if (table.dict.size() != NonBlankLines(text)) Finding();
  std::set<int64_t> ids;
  for (const Ref<IConfig>& config : table.GetAll()) {
    if (!ids.insert(config->Id).second) Finding();
    if (config->Id >= std::numeric_limits<int32_t>::min() && config->Id <= std::numeric_limits<int32_t>::max() &&
        table.TryGet(static_cast<int32_t>(config->Id)) != config) {
      Finding();
    }
    const auto* record = dynamic_cast<const Record*>(config.get());
    if (record == nullptr) Finding();
    const std::string written = JsonHelper::ToJson(*record);
    if (JsonHelper::ToJson(*JsonHelper::FromJson<Ref<Record>>(written)) != written) Finding();
  }
}

template <class T>
struct Table : ACategory<T> {
  using ConfigRecord = T;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 7) {
    case 0:
      ReadTable<Table<AchievementConfig>>(text);
      break;
    case 1:
      ReadTable<Table<CatConfig>>(text);
      break;
    case 2:
      ReadTable<Table<FurnitureConfig>>(text);
      break;
    case 3:
      ReadTable<Table<GoodsConfig>>(text);
      break;
    case 4:
      ReadTable<Table<ItemConfig>>(text);
      break;
    case 5:
      ReadTable<Table<LevelConfig>>(text);
      break;
    default:
      ReadTable<Table<SynthesisConfig>>(text);
      break;
  }
  return 0;
}
