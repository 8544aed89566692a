#pragma once

#include "config/ConfigHelper.h"
#include "config/IConfig.h"
#include "core/Object.h"
#include "core/TypeInfo.h"

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace OrvModel {

// One record of a table under its id.
struct CategoryEntry {
  int64_t Id;
  Ref<IConfig> Config;
};

// Id to record, kept in insertion (line) order with hashed lookup by id; ids are unique.
using CategoryDict = boost::multi_index_container<
    CategoryEntry,
    boost::multi_index::indexed_by<
        boost::multi_index::sequenced<>,
        boost::multi_index::hashed_unique<
            boost::multi_index::member<CategoryEntry, int64_t, &CategoryEntry::Id>>>>;

// One configuration table. ACategory<> is the untyped table every loader handles;
// ACategory<T> holds records of type T, read from the table text named after T.
template <class T = void>
class ACategory;

template <>
class ACategory<void> : public Object {
 public:
  // The record type this table holds.
  virtual const TypeInfo& ConfigType() const = 0;
  // The first record; fails when the table is empty.
  virtual Ref<IConfig> GetOne() const = 0;
  // Every record, in line order (a new array on every call).
  virtual std::vector<Ref<IConfig>> GetAll() const = 0;
  // The record with that id (widened to the 64-bit key), or null.
  virtual Ref<IConfig> TryGet(int32_t id) const = 0;

 protected:
  // The pieces of `text` between line feeds, empty ones included.
  static std::vector<std::string_view> SplitLines(std::string_view text);
  // `text` without surrounding white space (so a carriage return before the line feed goes).
  static std::string_view Trim(std::string_view text);
  // Raises "parser json fail: " + the untrimmed line, with the current failure as inner cause.
  [[noreturn]] static void ThrowParserJsonFail(std::string_view line);
  // Raises the failure for a line whose id another line already has.
  [[noreturn]] static void ThrowDuplicateId(int64_t id);
  // Raises the failure for a line that reads as null instead of a record.
  [[noreturn]] static void ThrowNullRecord();
  // Raises the failure of GetOne on a table without records.
  [[noreturn]] static void ThrowEmpty(const TypeInfo& type);
};

template <class T>
class ACategory : public ACategory<> {
  static_assert(std::is_base_of_v<IConfig, T>, "a configuration table holds records derived from IConfig");

 public:
  // Reads the table: one record per non-blank line of the text named after T. Any line that
  // cannot be read, or repeats an id, fails the whole read.
  void BeginInit() override { ReadText(ConfigHelper::GetText(TypeInfo::Of<T>().Name())); }

  // Replaces the records by those of a table text (one record per non-blank line), with the same
  // failures as BeginInit.
  void ReadText(std::string_view text) {
    dict.clear();
    for (const std::string_view piece : SplitLines(text)) {
      const std::string_view line = Trim(piece);
      if (line.empty()) continue;
      try {
        Ref<T> record = ConfigHelper::ToObject<Ref<T>>(line);
        if (!record) ThrowNullRecord();
        const int64_t id = record->Id;
        if (!dict.push_back(CategoryEntry{id, std::move(record)}).second) ThrowDuplicateId(id);
      } catch (...) {
        ThrowParserJsonFail(piece);
      }
    }
  }
  // Nothing to do once the records are read.
  void EndInit() override {}

  const TypeInfo& ConfigType() const override { return TypeInfo::Of<T>(); }

  Ref<IConfig> TryGet(int32_t id) const override {
    const auto& byId = dict.template get<1>();
    const auto found = byId.find(static_cast<int64_t>(id));
    return found == byId.end() ? nullptr : found->Config;
  }

  std::vector<Ref<IConfig>> GetAll() const override {
    std::vector<Ref<IConfig>> all;
    all.reserve(dict.size());
    for (const CategoryEntry& entry : dict) all.push_back(entry.Config);
    return all;
  }

  Ref<IConfig> GetOne() const override {
    if (dict.empty()) ThrowEmpty(TypeInfo::Of<T>());
    return dict.front().Config;
  }

  // Id to record, in line order.
  CategoryDict dict;
};

}  // namespace OrvModel
