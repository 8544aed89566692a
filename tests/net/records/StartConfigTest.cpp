/*
 * Checks how a StartConfig and its child records are written through BsonHelper and read back. The
 * tests start either from FullConfig, from a small config built in place or from a short JSON
 * text, and compare the stored elements, the fields read or the text of the Exception raised.
 * Endpoints are not part of a written document; reading computes them again from host and port.
 * The tests on malformed bytes change a valid document in place, so they depend on the order in
 * which its elements are written.
 */
#include "core/Exception.h"
#include "core/JsonHelper.h"
#include "net/records/BsonHelper.h"
#include "net/records/ClientConfig.h"
#include "net/records/DBConfig.h"
#include "net/records/HttpConfig.h"
#include "net/records/InnerConfig.h"
#include "net/records/MapServerConfig.h"
#include "net/records/OuterConfig.h"
#include "net/records/StartConfig.h"
#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace OrvModel;
namespace ip = boost::asio::ip;

// Combines the two values as 32-bit integers, so one process can carry several roles. Such a value
// is stored as its names joined by a comma and a space, as in "Realm, Gate".
AppType operator|(AppType a, AppType b) {
  return static_cast<AppType>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

// A persisted child that is no configuration record.
class ForeignRecord : public AConfigComponent {};

// The ReadFailure helpers turn a thrown Exception into plain text, so a test can compare the
// message, and a read that wrongly succeeds shows up as an ordinary mismatch.
class StartConfigTest : public OrvTest::FrameworkFixture {
 protected:
  // A process with every kind of record.
  static Ref<StartConfig> FullConfig() {
    // The id is nonzero because an Id of 0 is not written, and the tests look for "_id" in the
    // document.
    auto config = MakeRef<StartConfig>(42);
    config->AppId = 3;
    config->AppType = AppType::Realm | AppType::Gate;
    config->ServerIP = "10.0.0.7";
    auto outer = MakeRef<OuterConfig>();
    outer->Host = "127.0.0.1";
    outer->Port = 10002;
    // Children are stored in the order they are added, and the tests index them by it: OuterConfig
    // is 0, InnerConfig 1, HttpConfig 3 and MapServerConfig 5. A new record belongs at the end, or
    // those indexes shift.
    config->AddComponent(outer);
    auto inner = MakeRef<InnerConfig>();
    // A host name and not an address, so that reading the document back has to resolve it.
    inner->Host = "localhost";
    inner->Port = 20000;
    config->AddComponent(inner);
    auto client = MakeRef<ClientConfig>();
    client->Host = "::1";
    client->Port = 30000;
    config->AddComponent(client);
    auto http = MakeRef<HttpConfig>();
    http->Url = "http://127.0.0.1:8080/";
    http->AppId = 9;
    // Text outside ASCII, to show that strings survive both the JSON and the BSON form.
    http->AppKey = "钥匙";
    http->ManagerSystemUrl = "http://127.0.0.1:9090/";
    config->AddComponent(http);
    auto db = MakeRef<DBConfig>();
    db->ConnectionString = "mongodb://127.0.0.1";
    db->DBName = "orv";
    config->AddComponent(db);
    auto map = MakeRef<MapServerConfig>();
    map->MapId = 5;
    config->AddComponent(map);
    return config;
  }

  // The document as a JSON value, to look at its elements.
  static boost::json::object Elements(StartConfig& config) {
    return JsonHelper::Parse(BsonHelper::ToJson(config)).as_object();
  }

  // The message of the failure of reading `json`, or "(no failure)".
  static std::string ReadFailure(const std::string& json) {
    // Only Exception becomes text. A failure of another type passes through and reaches the test
    // framework.
    try {
      BsonHelper::StartConfigFromJson(json);
    } catch (const Exception& e) {
      return e.Message();
    }
    // Reached only when the read succeeded. No expected message equals this text, so the
    // comparison in the test fails.
    return "(no failure)";
  }

  static std::string ReadFailure(const std::vector<uint8_t>& bytes) {
    try {
      BsonHelper::StartConfigFromBson(bytes);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "(no failure)";
  }
};

// A set makes the comparison independent of element order, and comparing whole sets finds an
// unexpected element as well as an absent one.
std::set<std::string> Keys(const boost::json::object& object) {
  std::set<std::string> keys;
  for (const auto& element : object) keys.emplace(element.key());
  return keys;
}

TEST_F(StartConfigTest, DocumentHoldsStoredFieldsAndTypedChildrenOnly) {
  auto config = FullConfig();
  const boost::json::object doc = Elements(*config);
  EXPECT_EQ(Keys(doc), (std::set<std::string>{"_id", "AppId", "AppType", "ServerIP", "components"}));
  EXPECT_EQ(doc.at("_id"), 42);
  EXPECT_EQ(doc.at("AppType"), "Realm, Gate") << "stored as its name text";
  const auto& children = doc.at("components").as_array();
  ASSERT_EQ(children.size(), 6u);
  const auto& outer = children[0].as_object();
  EXPECT_EQ(Keys(outer), (std::set<std::string>{"_t", "Host", "Port", "Host2"})) << "no derived endpoints";
  EXPECT_EQ(outer.at("_t"), "OuterConfig");
  // An unset Host2 is still written, as null, unlike an Id of 0, which is left out.
  EXPECT_TRUE(outer.at("Host2").is_null());
  EXPECT_EQ(Keys(children[1].as_object()), (std::set<std::string>{"_t", "Host", "Port"}));
  EXPECT_EQ(Keys(children[3].as_object()), (std::set<std::string>{"_t", "Url", "AppId", "AppKey", "ManagerSystemUrl"}));
  EXPECT_EQ(children[3].at("AppKey"), "钥匙");
  EXPECT_EQ(children[5].at("_t"), "MapServerConfig");
}

TEST_F(StartConfigTest, AnIdOfZeroIsLeftOut) {
  auto config = MakeRef<StartConfig>(0);
  config->AppType = AppType::AllServer | AppType::Client;
  const boost::json::object doc = Elements(*config);
  EXPECT_FALSE(doc.contains("_id"));
  EXPECT_EQ(doc.at("AppType"), "AllServer, Client");
  EXPECT_TRUE(doc.at("components").as_array().empty());
}

TEST_F(StartConfigTest, RoundTripsThroughBsonWithEndInitResolved) {
  auto written = FullConfig();
  const Ref<StartConfig> read = BsonHelper::StartConfigFromBson(BsonHelper::ToBson(*written));
  EXPECT_EQ(read->Id, 42);
  EXPECT_EQ(read->AppId, 3);
  EXPECT_EQ(read->AppType, AppType::Realm | AppType::Gate);
  EXPECT_EQ(read->ServerIP, "10.0.0.7");
  ASSERT_EQ(read->components.size(), 6u);
  // The table is not among the stored elements, so its six entries have to come from the six
  // children just read.
  EXPECT_EQ(read->ComponentDict().size(), 6u) << "the child table is rebuilt";

  auto* outer = read->GetComponent<OuterConfig>();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->Parent(), read.get());
  EXPECT_EQ(outer->Host2, "127.0.0.1") << "no Host2: the same as Host";
  EXPECT_EQ(outer->IPEndPoint, IPEndPoint(ip::make_address("127.0.0.1"), 10002));
  EXPECT_EQ(outer->IPEndPoint2, outer->IPEndPoint);
  auto* inner = read->GetComponent<InnerConfig>();
  ASSERT_NE(inner, nullptr);
  // The name may resolve to an IPv4 or an IPv6 loopback address depending on the machine, so no
  // exact address is compared.
  EXPECT_TRUE(inner->IPEndPoint.Address.is_loopback()) << "host name resolved";
  EXPECT_EQ(inner->IPEndPoint.Port, 20000);
  EXPECT_EQ(read->GetComponent<ClientConfig>()->IPEndPoint, IPEndPoint(ip::make_address("::1"), 30000));
  EXPECT_EQ(read->GetComponent<HttpConfig>()->AppKey, "钥匙");
  EXPECT_EQ(read->GetComponent<HttpConfig>()->AppId, 9);
  EXPECT_EQ(read->GetComponent<DBConfig>()->DBName, "orv");
  EXPECT_EQ(read->GetComponent<MapServerConfig>()->MapId, 5);

  EXPECT_EQ(BsonHelper::ToBson(*read), BsonHelper::ToBson(*BsonHelper::StartConfigFromBson(BsonHelper::ToBson(*read))))
      << "a read document writes back the same";
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(StartConfigTest, ASecondHostGivesTheSecondEndpointOnTheSamePort) {
  auto read = BsonHelper::StartConfigFromJson(
      R"({"components": [{"_t": "OuterConfig", "Host": "127.0.0.1", "Host2": "::1", "Port": 7}]})");
  auto* outer = read->GetComponent<OuterConfig>();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->IPEndPoint, IPEndPoint(ip::make_address("127.0.0.1"), 7));
  EXPECT_EQ(outer->IPEndPoint2, IPEndPoint(ip::make_address("::1"), 7));
}

TEST_F(StartConfigTest, UnknownElementsAreIgnoredExceptInAClientConfig) {
  auto read = BsonHelper::StartConfigFromJson(R"({
    "AppId": 1, "Extra": {"deep": [1, 2]}, "IPEndPoint": "ignored",
    "components": [
      {"Port": 1, "_t": "OuterConfig", "Host": "127.0.0.1", "IPEndPoint": "1.2.3.4:5", "Old": true},
      {"_t": "InnerConfig", "Host": "127.0.0.1", "Port": 2, "Zone": 3},
      {"_t": "HttpConfig", "Secret": "x"},
      {"_t": "DBConfig", "Pool": 4},
      {"_t": "MapServerConfig", "MapId": 6, "Scene": "a"}
    ]})");
  EXPECT_EQ(read->AppId, 1);
  EXPECT_EQ(read->components.size(), 5u);
  EXPECT_EQ(read->GetComponent<OuterConfig>()->IPEndPoint, IPEndPoint(ip::make_address("127.0.0.1"), 1))
      << "a stored derived field is not taken";
  EXPECT_EQ(read->GetComponent<MapServerConfig>()->MapId, 6);
  EXPECT_EQ(read->GetComponent<HttpConfig>()->Url, "") << "absent fields keep their defaults";

  // The same "Zone" element passes in the InnerConfig above. In the message the unknown name
  // stands in quotes, while known elements appear bare, as in components[0].Port.
  const std::string failure =
      ReadFailure(R"({"components": [{"_t": "ClientConfig", "Host": "127.0.0.1", "Port": 2, "Zone": 3}]})");
  EXPECT_EQ(failure, "StartConfig document, components[0].\"Zone\": unknown element of a ClientConfig");
}

TEST_F(StartConfigTest, WrongAndHostileDocumentsFailNamingTheElement) {
  struct Case {
    const char* json;
    const char* expected;  // the failure text after "StartConfig document, "
  };
  // The $numberDouble and $numberLong forms are extended JSON and pick the BSON type explicitly.
  // 4294967296 is 2 to the power 32: its low 32 bits are all zero, so a plain narrowing would turn
  // it into 0 without notice. Port 70000 is a valid 32-bit integer, so it passes the element check
  // and fails only when the endpoint is built; such failures name the record type in parentheses.
  const Case cases[] = {
      {R"({"components": [{"_t": "OuterConfig", "Host": "127.0.0.1", "Port": "10002"}]})",
       "components[0].Port: expected a 32-bit integer, got a string"},
      {R"({"components": [{"_t": "OuterConfig", "Port": {"$numberDouble": "1.5"}}]})",
       "components[0].Port: expected a 32-bit integer, got a double"},
      {R"({"components": [{"_t": "MapServerConfig", "MapId": {"$numberLong": "4294967296"}}]})",
       "components[0].MapId: 4294967296 is outside the 32-bit integer range"},
      {R"({"AppType": 4})", "AppType: expected the name text of an AppType, got a 32-bit integer"},
      {R"({"AppType": "Gate|Realm"})", "AppType: \"Gate|Realm\" is not an AppType name"},
      {R"({"AppId": 1, "AppId": 2})", "AppId: the element appears twice"},
      {R"({"ServerIP": ["a"]})", "ServerIP: expected a string, got an array"},
      {R"({"_id": "x"})", "_id: expected a 64-bit integer, got a string"},
      {R"({"_t": "Scene"})", "_t: the document holds a \"Scene\", not a StartConfig"},
      {R"({"components": 5})", "components: expected an array of records, got a 32-bit integer"},
      {R"({"components": [5]})", "components[0]: expected a record document, got a 32-bit integer"},
      {R"({"components": [{"Port": 1}]})", "components[0]: the record has no \"_t\" type name"},
      {R"({"components": [{"_t": 1}]})", "components[0]._t: expected the record's type name, got a 32-bit integer"},
      {R"({"components": [{"_t": "StartConfig"}]})", "components[0]: unknown record type \"StartConfig\""},
      {R"({"components": [{"_t": "Bad\u0001Name"}]})", "components[0]: unknown record type \"Bad\\x01Name\""},
      {R"({"components": [{"_t": "DBConfig"}, {"_t": "DBConfig"}]})", "components[1]: a second DBConfig record"},
      {R"({"components": [{"_t": "OuterConfig", "Host": "127.0.0.1", "Port": 70000}]})",
       "components[0] (OuterConfig): port 70000 of host \"127.0.0.1\" is outside 0..65535"},
      {R"({"components": [{"_t": "InnerConfig", "Port": 1}]})", "components[0] (InnerConfig): cannot resolve host \"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const std::string failure = ReadFailure(std::string(c.json));
    // With a start position of 0, rfind can match only at the front, so this is a prefix test and
    // the message may go on after the expected part.
    EXPECT_EQ(failure.rfind(std::string("StartConfig document, ") + c.expected, 0), 0u) << failure;
  }
  // Text that does not parse never becomes a document, so its message has another prefix.
  EXPECT_EQ(ReadFailure(std::string("{\"AppId\": ")).rfind("StartConfig JSON text: ", 0), 0u);

  // A long name from the document is cut short, at a character boundary.
  std::string name;
  // Each character takes 3 bytes in UTF-8, so the name is 120 bytes long. The 66 bytes kept below
  // are 22 whole characters.
  for (int i = 0; i < 40; ++i) name += "猫";
  const std::string failure = ReadFailure(R"({"components": [{"_t": ")" + name + R"("}]})");
  EXPECT_EQ(failure, "StartConfig document, components[0]: unknown record type \"" + name.substr(0, 66) + "...\"");
}

TEST_F(StartConfigTest, MalformedBytesFailCleanly) {
  auto config = FullConfig();
  const std::vector<uint8_t> valid = BsonHelper::ToBson(*config);

  EXPECT_NE(ReadFailure(std::vector<uint8_t>{}).find("not a BSON document"), std::string::npos);
  // The length prefix still states the full size, so it no longer agrees with the number of bytes.
  EXPECT_NE(ReadFailure(std::vector<uint8_t>(valid.begin(), valid.end() - 1)).find("not a BSON document"),
            std::string::npos);

  // Every shorter document whose own length prefix and terminator are consistent. A cut at the
  // end of one of the four elements before "components" (or before the first) leaves a valid
  // document; every other cut leaves an element that overruns the document.
  std::vector<std::size_t> readSizes;
  // The smallest BSON document has 5 bytes, a 4-byte length and the closing zero, so the first
  // pass reads an empty document and succeeds.
  for (std::size_t size = 5; size < valid.size(); ++size) {
    std::vector<uint8_t> cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(size));
    const auto length = static_cast<uint32_t>(size);
    // BSON stores the length as a little-endian 32-bit integer, so copying the native value fits a
    // little-endian machine.
    std::memcpy(cut.data(), &length, sizeof length);
    cut.back() = 0;
    try {
      BsonHelper::StartConfigFromBson(cut);
      readSizes.push_back(size);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind("StartConfig document", 0), 0u) << e.Message();
    }
  }
  EXPECT_EQ(readSizes.size(), 5u);

  // A text that is not UTF-8, and an unknown element type byte.
  std::vector<uint8_t> bytes = valid;
  // No other field of FullConfig holds this text, so the search lands on ServerIP. The byte 0xFF
  // never occurs in UTF-8, and replacing one byte leaves all lengths correct.
  const std::string ip = "10.0.0.7";
  auto at = std::search(bytes.begin(), bytes.end(), ip.begin(), ip.end());
  ASSERT_NE(at, bytes.end());
  *at = 0xFF;
  EXPECT_EQ(ReadFailure(bytes), "StartConfig document, ServerIP: the text is not valid UTF-8");
  // Starting again from the valid bytes gives this failure a single cause. Offset 4 comes right
  // after the four length bytes.
  bytes = valid;
  bytes[4] = 0x55;  // the type byte of the first element
  EXPECT_NE(ReadFailure(bytes).find("malformed element at offset 4"), std::string::npos) << ReadFailure(bytes);
}

TEST_F(StartConfigTest, WritingRefusesForeignChildrenAndTextThatIsNotUtf8) {
  auto config = MakeRef<StartConfig>(1);
  config->AddComponent(MakeRef<ForeignRecord>());
  try {
    BsonHelper::ToBson(*config);
    FAIL() << "a foreign child was written";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "StartConfig document, components[0]: a persisted child of type ForeignRecord is no "
                           "configuration record");
  }
  auto bad = MakeRef<StartConfig>(1);
  // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte, which would lie in 0x80
  // to 0xBF.
  bad->ServerIP = "\xC3\x28";
  EXPECT_THROW(BsonHelper::ToBson(*bad), Exception);
}

}  // namespace
