/*
 * Covers the JSON key and value tables and the text lookup built on them. Constructing a
 * ConfigManagerByJson reads a built-in asset into one map shared by all instances, so the last
 * construction decides what each of them shows. LauguageMgr takes its own copy when it is first
 * created and answers from that. Unreadable tables surface as JsonAnlysisException with a fixed
 * message and an inner cause.
 */
#include "config/LauguageMgr.h"

#include "config/ConfigManagerByJson.h"
#include "config/ConfigTestResources.h"
#include "config/JsonAnlysisException.h"
#include "support/CapturingLogSink.h"

#include <gtest/gtest.h>

using OrvModel::ConfigManagerByJson;
using OrvModel::JsonAnlysisException;
using OrvModel::LauguageMgr;
using OrvModel::LogSeverity;

namespace {

// The last tables are faulty in different ways: "Repeated" uses a key twice, "Broken" stops in the
// middle of an object, and "WrongType" has a number as its key.
const std::map<std::string, std::string> kTables = {
    {"LauguageJSONConfig",
     R"({"ConfigInfo": [{"Key": "hello", "Value": "你好"}, {"Key": "blank", "Value": ""}, {"Key": "bye", "Value": "再见"}]})"},
    {"Other", R"({"ConfigInfo": [{"Key": "only", "Value": "one"}]})"},
    {"Empty", R"({"ConfigInfo": []})"},
    {"Repeated", R"({"ConfigInfo": [{"Key": "a", "Value": "1"}, {"Key": "b", "Value": "2"}, {"Key": "a", "Value": "3"}]})"},
    {"Broken", R"({"ConfigInfo": [{"Key": "a", )"},
    {"WrongType", R"({"ConfigInfo": [{"Key": 5, "Value": "x"}]})"},
};

// The text depends on the path alone, so the kind of fault can be learned only from the inner
// exception.
std::string FailureText(const std::string& jsonPath) {
  return "OrvModel.ConfigManagerByJson/InitAndAnalysisJson()/Json Analysis Exception ! Parameter jsonPath=" +
         jsonPath;
}

TEST(ConfigManagerByJsonTest, ReadsEveryNodeIntoTheSharedMap) {
  OrvTest::BuiltInTexts texts(kTables);
  const ConfigManagerByJson config("LauguageJSONConfig");
  EXPECT_EQ(config.AppSetting(),
            (std::map<std::string, std::string>{{"hello", "你好"}, {"blank", ""}, {"bye", "再见"}}));
  // The entry with the empty value counts too, which makes three.
  EXPECT_EQ(config.GetAppSettingMaxNumber(), 3);

  // A later instance replaces the map that every instance shares.
  const ConfigManagerByJson other("Other");
  // config was built from another table but now shows the entries of "Other", as AppSetting
  // returns the shared map itself.
  EXPECT_EQ(config.AppSetting(), (std::map<std::string, std::string>{{"only", "one"}}));
  EXPECT_EQ(&config.AppSetting(), &other.AppSetting());

  EXPECT_EQ(ConfigManagerByJson("Empty").GetAppSettingMaxNumber(), 0);
  EXPECT_EQ(ConfigManagerByJson("").GetAppSettingMaxNumber(), 0);
}

TEST(ConfigManagerByJsonTest, AnUnreadableTableFailsWithTheAnalysisMessage) {
  OrvTest::BuiltInTexts texts(kTables);
  // "Missing" names no asset, so a failed load is reported in the same way as a failed parse.
  for (const std::string name : {"Repeated", "Missing", "Broken", "WrongType"}) {
    SCOPED_TRACE(name);
    try {
      ConfigManagerByJson config(name);
      ADD_FAILURE() << "no failure";
    } catch (const JsonAnlysisException& e) {
      EXPECT_EQ(e.Message(), FailureText(name));
      EXPECT_NE(e.InnerException(), nullptr);
    }
  }
}

TEST(ConfigManagerByJsonTest, EntriesBeforeARepeatedKeyStayInTheSharedMap) {
  OrvTest::BuiltInTexts texts(kTables);
  // Every construction starts a fresh shared map, so watch it through an instance built first.
  const ConfigManagerByJson watcher("Other");
  // The constructor throws, so no instance of its own is left to inspect; the watcher sees what it
  // put into the shared map.
  EXPECT_THROW(ConfigManagerByJson("Repeated"), JsonAnlysisException);
  // The entries are added in order: a=1, b=2, and then the second "a" throws. Its value 3 never
  // replaces 1, and the watcher's former entry "only" is gone.
  EXPECT_EQ(watcher.AppSetting(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(watcher.GetAppSettingMaxNumber(), 2);
}

TEST(JsonAnlysisExceptionTest, HasADefaultMessage) {
  EXPECT_FALSE(std::string(JsonAnlysisException().what()).empty());
  EXPECT_EQ(JsonAnlysisException("text").Message(), "text");
}

// The manager is one per process, so its whole life is one test: a failed first use, then the
// lookups of the instance that is finally built.
TEST(LauguageMgrTest, ShowTextLooksUpTheTableTakenAtCreation) {
  {
    // This set lacks the manager's table. The block ends its life before the full set is
    // installed, because its destructor clears the resources root.
    OrvTest::BuiltInTexts none({{"Other", kTables.at("Other")}});
    try {
      LauguageMgr::GetInstance();
      ADD_FAILURE() << "no failure";
    } catch (const JsonAnlysisException& e) {
      EXPECT_EQ(e.Message(), FailureText("LauguageJSONConfig"));
    }
  }
  OrvTest::BuiltInTexts texts(kTables);
  // The earlier failure must not leave a half-built manager behind: this call tries again and
  // succeeds.
  LauguageMgr& manager = LauguageMgr::GetInstance();
  EXPECT_EQ(&manager, &LauguageMgr::GetInstance());

  // Installed after the manager exists, so that only messages from the lookups are recorded.
  OrvTest::CapturingLogSink log;
  EXPECT_EQ(manager.ShowText("hello"), "你好");
  // An empty id is turned away without a log line, unlike an id that is looked up and not found.
  EXPECT_EQ(manager.ShowText(""), std::nullopt);
  EXPECT_TRUE(log.Lines().empty());

  // A stored but empty value is treated like a missing key: no text, and one message naming the
  // id.
  EXPECT_EQ(manager.ShowText("blank"), std::nullopt);
  EXPECT_EQ(manager.ShowText("missing"), std::nullopt);
  EXPECT_EQ(log.Texts(LogSeverity::Information),
            (std::vector<std::string>{
                "OrvModel.LauguageMgr/ShowText()/ Query is Null!  Parameter lauguageID: blank",
                "OrvModel.LauguageMgr/ShowText()/ Query is Null!  Parameter lauguageID: missing"}));

  // A later table replaces the shared map, not the manager's copy.
  const ConfigManagerByJson other("Other");
  // The shared map now holds only "only", yet the manager still finds "bye" and does not know the
  // new key.
  EXPECT_EQ(manager.ShowText("bye"), "再见");
  EXPECT_EQ(manager.ShowText("only"), std::nullopt);
}

}  // namespace
