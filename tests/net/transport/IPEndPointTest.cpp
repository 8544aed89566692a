/*
 * Checks the text form of an endpoint: IPv6 addresses get brackets, which keep their colons apart
 * from the port's, and port 0 is written too.
 */
#include "net/transport/IPEndPoint.h"

#include <gtest/gtest.h>

namespace {

using OrvModel::IPEndPoint;
namespace ip = boost::asio::ip;

TEST(IPEndPointTest, WritesAddressColonPortWithIPv6InBrackets) {
  EXPECT_EQ(IPEndPoint(ip::make_address("127.0.0.1"), 10002).ToString(), "127.0.0.1:10002");
  EXPECT_EQ(IPEndPoint(ip::make_address("::1"), 80).ToString(), "[::1]:80");
  EXPECT_EQ(IPEndPoint(ip::make_address("fe80::1"), 0).ToString(), "[fe80::1]:0");
}

}  // namespace
