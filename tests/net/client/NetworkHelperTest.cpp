/*
 * Checks the helpers that turn address text into endpoints, resolve host names, list this
 * machine's addresses and convert AppType flags to and from text. Most tests walk a table and put
 * the current input in the failure trace. They call the helpers directly with no server or event
 * loop; host names go through real name resolution, so `localhost` has to resolve where the tests
 * run.
 */
#include "core/Exception.h"
#include "net/records/AppTypeHelper.h"
#include "net/client/NetHelper.h"
#include "net/client/NetworkHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace OrvModel;
namespace ip = boost::asio::ip;

// Gives the failure as text so that the table below can search it. When nothing is thrown the
// placeholder comes back, which contains none of the expected fragments, so the case fails and
// prints it.
std::string FailureText(const std::string& address) {
  try {
    NetworkHelper::ToIPEndPoint(address);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no failure)";
}

// The last colon ends the address, even in IPv6 text without brackets: "fe80::1:2:3" is address
// fe80::1:2 with port 3. Brackets around an address are dropped.
TEST(NetworkHelperTest, SplitsAddressTextsAtTheLastColon) {
  struct Case {
    const char* text;
    const char* address;
    uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.1:10002", "127.0.0.1", 10002},
      {"::1:10002", "::1", 10002},
      {"fe80::1:2:3", "fe80::1:2", 3},
      {"[::1]:8080", "::1", 8080},
      {"0.0.0.0:0", "0.0.0.0", 0},
      {"10.1.2.3:65535", "10.1.2.3", 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const IPEndPoint endpoint = NetworkHelper::ToIPEndPoint(c.text);
    // Compares parsed addresses, so a different spelling of the same IPv6 address would not
    // matter.
    EXPECT_EQ(endpoint.Address, ip::make_address(c.address));
    EXPECT_EQ(endpoint.Port, c.port);
  }
}

TEST(NetworkHelperTest, ResolvesHostNamesWithOrWithoutAWebScheme) {
  // The last name carries both schemes, so stripping one prefix must not stop the other from being
  // stripped.
  for (const char* name : {"localhost", "http://localhost", "https://localhost", "http://https://localhost"}) {
    SCOPED_TRACE(name);
    const auto address = NetworkHelper::DomainNameToIP(name);
    ASSERT_TRUE(address.has_value());
    EXPECT_TRUE(address->is_loopback()) << address->to_string();
  }
  const IPEndPoint endpoint = NetworkHelper::ToIPEndPoint("http://localhost:10002");
  EXPECT_TRUE(endpoint.Address.is_loopback());
  EXPECT_EQ(endpoint.Port, 10002);
}

TEST(NetworkHelperTest, MalformedAddressTextsFailNamingTheInput) {
  struct Case {
    const char* text;
    const char* expected;  // part of the failure text
  };
  // Quotes around the port tell the two failures apart. A quoted port was refused as text, as with
  // "12x" or a number too long to read; an unquoted one was read as a number and then found
  // outside 0..65535, as with 70000 and -1.
  const Case cases[] = {
      {"127.0.0.1", "address \"127.0.0.1\" has no ':'"},
      {"", "address \"\" has no ':'"},
      {"127.0.0.1:", "port \"\" of address \"127.0.0.1:\" is not a decimal integer"},
      {"127.0.0.1:abc", "port \"abc\" of address \"127.0.0.1:abc\" is not a decimal integer"},
      {"127.0.0.1:12x", "port \"12x\""},
      {"127.0.0.1: 80", "port \" 80\""},
      {"127.0.0.1:99999999999", "port \"99999999999\""},
      {"127.0.0.1:70000", "port 70000 of host \"127.0.0.1\" is outside 0..65535"},
      {"127.0.0.1:-1", "port -1 of host \"127.0.0.1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(FailureText(c.text).find(c.expected), std::string::npos) << FailureText(c.text);
  }
}

TEST(NetworkHelperTest, AHostThatCannotBeResolvedFailsNamingIt) {
  try {
    NetworkHelper::ToIPEndPoint("", 80);
    // FAIL returns from the test instead of throwing, so the catch below does not swallow it.
    FAIL() << "an empty host name resolved";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("host \"\""), std::string::npos) << e.Message();
  }
}

TEST(NetHelperTest, GetAddressIPsGivesIPv4TextsOnly) {
  for (const std::string& text : NetHelper::GetAddressIPs()) {
    boost::system::error_code ec;
    // The error_code overload reports bad text through `ec` instead of throwing, so the failure
    // message can show the text.
    const auto address = ip::make_address(text, ec);
    EXPECT_FALSE(ec) << text;
    EXPECT_TRUE(address.is_v4()) << text;
  }
}

// Is asks for a common bit, not for equality: the order of the arguments does not matter, and None
// shares nothing even with itself.
TEST(AppTypeHelperTest, IsTellsWhetherTwoValuesShareAFlag) {
  EXPECT_TRUE(AppTypeHelper::Is(AppType::AllServer, AppType::Gate));
  EXPECT_TRUE(AppTypeHelper::Is(AppType::Gate, AppType::AllServer));
  EXPECT_FALSE(AppTypeHelper::Is(AppType::Client, AppType::AllServer));
  EXPECT_FALSE(AppTypeHelper::Is(AppType::AllServer, AppType::Robot));
  EXPECT_FALSE(AppTypeHelper::Is(AppType::None, AppType::None));
  EXPECT_TRUE(AppTypeHelper::Is(AppType::Client, AppType::Client));
}

TEST(AppTypeHelperTest, ServerTypesAreManagerRealmGateInANewList) {
  auto types = AppTypeHelper::GetServerTypes();
  EXPECT_EQ(types, (std::vector<AppType>{AppType::Manager, AppType::Realm, AppType::Gate}));
  // Clearing the first list must leave the next call's result at three entries, so callers may
  // change what they get.
  types.clear();
  EXPECT_EQ(AppTypeHelper::GetServerTypes().size(), 3u);
}

// Keeps the combination an AppType, so the tables can hold it and compare it with what the helper
// returns.
AppType operator|(AppType a, AppType b) {
  return static_cast<AppType>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

TEST(AppTypeHelperTest, StoredTextNamesTheSetFlagsAndReadsBack) {
  struct Case {
    AppType value;
    const char* text;
  };
  // A name that covers several flags is preferred to its parts, hence "AllServer, Client". One
  // unnamed bit turns the whole value into a number, even beside a named one: Gate is 4, so with 1
  // << 20 the text is 1048576 + 4 = 1048580.
  const Case cases[] = {
      {AppType::None, "None"},
      {AppType::Gate, "Gate"},
      {AppType::Client, "Client"},
      {AppType::AllServer, "AllServer"},
      {AppType::Realm | AppType::Gate, "Realm, Gate"},
      {AppType::Gate | AppType::Robot, "Gate, Robot"},
      {AppType::AllServer | AppType::Client, "AllServer, Client"},
      {AppType::Manager | AppType::Benchmark | AppType::Client, "Manager, Benchmark, Client"},
      // A bit that no member names: the number.
      {static_cast<AppType>(1 << 20), "1048576"},
      {AppType::Gate | static_cast<AppType>(1 << 20), "1048580"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AppTypeHelper::ToText(c.value), c.text);
    EXPECT_EQ(AppTypeHelper::FromText(c.text), c.value);
  }
}

TEST(AppTypeHelperTest, ReadingAcceptsBlanksAroundNamesAndRefusesAnythingElse) {
  EXPECT_EQ(AppTypeHelper::FromText(" Realm ,Gate "), AppType::Realm | AppType::Gate);
  // A whole number is accepted in place of names; this one is the lowest 32-bit integer, the sign
  // bit alone, which is Client's value.
  EXPECT_EQ(AppTypeHelper::FromText("-2147483648"), AppType::Client);
  // Names are case-sensitive, a comma is the separator, and an empty entry at either end or in the
  // middle spoils the whole text.
  for (const char* bad : {"", " ", "gate", "Gate|Realm", "Gate,", ",Gate", "Gate,,Realm", "4x", "Nope"}) {
    EXPECT_FALSE(AppTypeHelper::FromText(bad).has_value()) << bad;
  }
}

}  // namespace
