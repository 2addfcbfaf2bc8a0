// Cases:
//   NetworkList::contains: IPv4 and IPv6 networks and bare addresses; an
//     IPv4-mapped address matched against the IPv4 networks only, a network
//     written in the mapped form matching IPv4 addresses; an IPv4-compatible
//     address is not mapped; other families and short lengths contain nothing
//   NetworkList::parse: refused, naming the entry: bits past the prefix (with
//     the network meant), prefix lengths out of range, signed or with leading
//     zeros, addresses in unusual spellings, zones, names, blanks
#include "exporter/networks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zun3 {
namespace {

// A socket address for an IPv4 or IPv6 address's text, and its length.
struct SocketAddress {
  // Zero-filled and large and aligned enough for either family, so the fields the constructor
  // leaves alone, such as the IPv6 scope id, stay 0.
  sockaddr_storage storage{};
  socklen_t length = 0;

  explicit SocketAddress(const std::string& text) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(9095);
      // The size of the family's own structure, not of the storage:
      // RefusesOtherFamiliesAndShortLengths takes one byte off it to get a length that is too
      // short.
      length = sizeof *v4;
    } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(9095);
      length = sizeof *v6;
    } else {
      ADD_FAILURE() << "not an address: " << text;
    }
  }
  // The pointer is into this object, so it holds only as long as the object does.
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

const std::vector<std::string> kNetworks = {"10.0.0.0/8", "192.168.1.7", "fd00::/8",
                                            "::ffff:172.16.0.0/108", "2001:db8::1"};

struct ContainsCase {
  const char* name;
  std::string address;
  bool inside;
};

const ContainsCase kContainsCases[] = {
    {"InsideIpv4Network", "10.1.2.3", true},
    {"Ipv4NetworkFirst", "10.0.0.0", true},
    {"Ipv4NetworkLast", "10.255.255.255", true},
    {"PastIpv4Network", "11.0.0.0", false},
    {"BareIpv4Address", "192.168.1.7", true},
    {"NextToBareIpv4Address", "192.168.1.6", false},
    {"InsideIpv6Network", "fd12:3456::1", true},
    {"OutsideIpv6Network", "fe80::1", false},
    {"BareIpv6Address", "2001:db8::1", true},
    {"NextToBareIpv6Address", "2001:db8::2", false},
    {"MappedInsideIpv4Network", "::ffff:10.9.9.9", true},
    {"MappedOutsideIpv4Networks", "::ffff:127.0.0.1", false},
    {"Ipv4InsideMappedFormNetwork", "172.16.5.5", true},
    {"MappedInsideMappedFormNetwork", "::ffff:172.31.255.255", true},
    {"Ipv4PastMappedFormNetwork", "172.32.0.1", false},
    {"CompatibleIsNotMapped", "::10.1.2.3", false},
    {"Loopback", "127.0.0.1", false},
    {"Ipv6Loopback", "::1", false},
};

class NetworkContains : public testing::TestWithParam<ContainsCase> {};

TEST_P(NetworkContains, MatchesTheAddressAgainstItsFamily) {
  Result<NetworkList> list = NetworkList::parse(kNetworks);
  // Stops the test here on a parse error, as the list is dereferenced below.
  ASSERT_TRUE(list) << list.error();
  SocketAddress address(GetParam().address);
  EXPECT_EQ(list->contains(address.get(), address.length), GetParam().inside);
}

// The lambda makes each case's name the last part of its test name, so names must be unique and
// free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Addresses, NetworkContains, testing::ValuesIn(kContainsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A prefix length of 0 compares no bits, so only the choice of family can keep 2001:db8::1 out.
TEST(NetworkList, AllOfIpv4HoldsTheMappedAddressesAndNoIpv6) {
  Result<NetworkList> list = NetworkList::parse({"0.0.0.0/0"});
  ASSERT_TRUE(list) << list.error();
  for (const char* inside : {"0.0.0.0", "255.255.255.255", "::ffff:1.2.3.4"}) {
    SocketAddress address(inside);
    EXPECT_TRUE(list->contains(address.get(), address.length)) << inside;
  }
  SocketAddress v6("2001:db8::1");
  EXPECT_FALSE(list->contains(v6.get(), v6.length));
}

TEST(NetworkList, RefusesOtherFamiliesAndShortLengths) {
  // Between them these two networks hold every IPv4 and IPv6 address, so a refusal below can only
  // come from the family or the length.
  Result<NetworkList> list = NetworkList::parse({"0.0.0.0/0", "::/0"});
  ASSERT_TRUE(list) << list.error();
  SocketAddress v4("10.0.0.1");
  SocketAddress v6("fd00::1");
  EXPECT_TRUE(list->contains(v4.get(), v4.length));
  EXPECT_TRUE(list->contains(v6.get(), v6.length));
  EXPECT_FALSE(list->contains(v4.get(), v4.length - 1));
  EXPECT_FALSE(list->contains(v6.get(), v6.length - 1));
  // With length 0 there is no family to read, so the answer must come without following the
  // pointer.
  EXPECT_FALSE(list->contains(nullptr, 0));
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  std::strcpy(local.sun_path, "/run/zun3.sock");
  // sockaddr_un is larger than both IP address structures, so it is the family that is refused
  // here, not a short length.
  EXPECT_FALSE(list->contains(reinterpret_cast<const sockaddr*>(&local), sizeof local));
}

// Parsing no entries succeeds and gives a list that matches nothing, rather than an error or a
// list that lets everything in.
TEST(NetworkList, EmptyListHoldsNothing) {
  Result<NetworkList> list = NetworkList::parse({});
  ASSERT_TRUE(list) << list.error();
  EXPECT_TRUE(list->empty());
  SocketAddress v4("10.0.0.1");
  EXPECT_FALSE(list->contains(v4.get(), v4.length));
  EXPECT_FALSE(NetworkList::parse({"::1"})->empty());
}

struct ParseCase {
  const char* name;
  std::string cidr;
  std::string message;
};

// Must stay above kParseCases, whose initializers append it: globals in one source file are
// initialized in order of definition.
const std::string kAddressExpected =
    "expected an IPv4 or IPv6 address and a prefix length, as 10.0.0.0/8 or fd00::/8";

const ParseCase kParseCases[] = {
    {"BitsPastIpv4Prefix", "10.1.2.3/16",
     "network '10.1.2.3/16': bits are set past the prefix length: the network is 10.1.0.0/16"},
    {"BitsPastIpv6Prefix", "fd00::1/8",
     "network 'fd00::1/8': bits are set past the prefix length: the network is fd00::/8"},
    {"Ipv4PrefixTooLong", "10.0.0.0/33",
     "network '10.0.0.0/33': the prefix length must be a whole number from 0 to 32"},
    {"Ipv6PrefixTooLong", "fd00::/129",
     "network 'fd00::/129': the prefix length must be a whole number from 0 to 128"},
    {"PrefixLeadingZero", "10.0.0.0/08",
     "network '10.0.0.0/08': the prefix length must be a whole number from 0 to 32"},
    {"PrefixSigned", "10.0.0.0/+8",
     "network '10.0.0.0/+8': the prefix length must be a whole number from 0 to 32"},
    {"PrefixNegative", "10.0.0.0/-1",
     "network '10.0.0.0/-1': the prefix length must be a whole number from 0 to 32"},
    {"PrefixEmpty", "10.0.0.0/",
     "network '10.0.0.0/': the prefix length must be a whole number from 0 to 32"},
    {"AddressLeadingZero", "010.0.0.0/8", "network '010.0.0.0/8': " + kAddressExpected},
    {"AddressShortened", "10.0/16", "network '10.0/16': " + kAddressExpected},
    {"AddressInHex", "0x0a000000/8", "network '0x0a000000/8': " + kAddressExpected},
    {"AddressWithZone", "fe80::1%eth0", "network 'fe80::1%eth0': " + kAddressExpected},
    {"Name", "zun3.internal/32", "network 'zun3.internal/32': " + kAddressExpected},
    {"TrailingBlank", "10.0.0.0/8 ",
     "network '10.0.0.0/8 ': the prefix length must be a whole number from 0 to 32"},
    {"Empty", "", "network '': " + kAddressExpected},
    {"ControlShownEscaped", "10.0.0.0\n/8", "network '10.0.0.0\\x0a/8': " + kAddressExpected},
};

class NetworkParse : public testing::TestWithParam<ParseCase> {};

TEST_P(NetworkParse, RefusesNamingTheEntry) {
  // The valid entry in front shows that one bad entry fails the whole list and that the message
  // names the bad one, not the first.
  Result<NetworkList> list = NetworkList::parse({"10.0.0.0/8", GetParam().cidr});
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkParse, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
