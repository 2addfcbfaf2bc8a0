// Cases:
//   refused_address_message: an IPv4 and an IPv6 address, an IPv4-mapped
//     IPv6 address, each shown numerically with its port; an address of a
//     family that is not the internet's, and none, named by their family
#include "probe/address_guard.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <string>

namespace zun3 {
namespace {

// Builds the socket address a row describes and sets `length` to the size of the family's own
// struct, not of the larger storage. Any family but AF_INET is filled in as IPv6. Text that
// inet_pton rejects fails the test but still returns an address.
sockaddr_storage inet(int family, const char* text, int port, socklen_t& length) {
  sockaddr_storage storage{};
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    // Ports are held in network byte order; without htons a little-endian machine would store 80
    // (0x0050) so that it reads back as 20480 (0x5000).
    v4->sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(inet_pton(AF_INET, text, &v4->sin_addr), 1) << text;
    length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(inet_pton(AF_INET6, text, &v6->sin6_addr), 1) << text;
    length = sizeof(sockaddr_in6);
  }
  return storage;
}

struct AddressCase {
  const char* name;
  int family;
  const char* address;
  int port;
  const char* shown;
};

// Each address is already in the form expected back, so the text must survive the trip through
// binary. The mapped row stays AF_INET6 and keeps its "::ffff:" prefix instead of being shown as
// plain IPv4.
const AddressCase kAddresses[] = {
    {"Ipv4", AF_INET, "10.0.0.1", 80, "10.0.0.1 port 80"},
    {"Ipv4Loopback", AF_INET, "127.0.0.1", 9095, "127.0.0.1 port 9095"},
    {"Ipv6", AF_INET6, "fd00::a:1", 443, "fd00::a:1 port 443"},
    {"Ipv6Loopback", AF_INET6, "::1", 9095, "::1 port 9095"},
    {"Ipv4MappedIpv6", AF_INET6, "::ffff:169.254.169.254", 80, "::ffff:169.254.169.254 port 80"},
};

class RefusedAddressMessage : public testing::TestWithParam<AddressCase> {};

TEST_P(RefusedAddressMessage, NamesTheAddressNumericallyWithItsPort) {
  socklen_t length = 0;
  sockaddr_storage address = inet(GetParam().family, GetParam().address, GetParam().port, length);
  EXPECT_EQ(
      refused_address_message(reinterpret_cast<const sockaddr*>(&address), length),
      std::string("Failed to connect: ") + GetParam().shown + " is outside the allowed networks");
}

INSTANTIATE_TEST_SUITE_P(Addresses, RefusedAddressMessage, testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's tests run as Addresses/RefusedAddressMessage, so this plain suite of the same name
// does not clash with them.
TEST(RefusedAddressMessage, AnotherFamilyIsNamedByItsNumber) {
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  EXPECT_EQ(refused_address_message(reinterpret_cast<const sockaddr*>(&local), sizeof local),
            "Failed to connect: an address of family " + std::to_string(AF_UNIX) +
                " is outside the allowed networks");
  // A null address with length 0 must give family 0, without the pointer being read.
  EXPECT_EQ(refused_address_message(nullptr, 0),
            "Failed to connect: an address of family 0 is outside the allowed networks");
}

}  // namespace
}  // namespace zun3
