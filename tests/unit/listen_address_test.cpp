// Cases:
//   read: every address (":PORT"), a name, IPv4, a bracketed IPv6 address,
//     port 0 (any free port) and 65535
//   refused: no colon, no port, a port too large or not decimal, an IPv6
//     address without brackets, an unclosed or empty bracket
#include "exporter/listen_address.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

struct AddressCase {
  std::string name;
  std::string text;
  std::string host;
  int port;  // -1: refused
};

const AddressCase kAddressCases[] = {
    {"EveryAddress", ":9196", "", 9196},      {"Name", "localhost:9196", "localhost", 9196},
    {"Ipv4", "127.0.0.1:0", "127.0.0.1", 0},  {"Ipv6", "[::1]:65535", "::1", 65535},
    {"Ipv6Any", "[::]:9196", "::", 9196},     {"NoColon", "9196", "", -1},
    {"NoPort", "127.0.0.1:", "", -1},         {"PortTooLarge", ":65536", "", -1},
    {"PortWithSign", ":+80", "", -1},         {"PortNotDecimal", ":0x50", "", -1},
    {"LongPort", ":000009196", "", -1},       {"Ipv6WithoutBrackets", "::1:9196", "", -1},
    {"UnclosedBracket", "[::1:9196", "", -1}, {"EmptyBrackets", "[]:9196", "", -1},
};

class ListenAddressRead : public testing::TestWithParam<AddressCase> {};

TEST_P(ListenAddressRead, HostAndPortOrRefused) {
  const AddressCase& c = GetParam();
  Result<ListenAddress> address = parse_listen_address(c.text);
  if (c.port < 0) {
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().find('\n'), std::string::npos);
    return;
  }
  ASSERT_TRUE(address) << address.error();
  EXPECT_EQ(address->host, c.host);
  EXPECT_EQ(address->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListenAddressRead, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zun3
