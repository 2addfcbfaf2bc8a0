#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace zun3 {

// The networks a run may connect to: IPv4 and IPv6 CIDRs ("10.0.0.0/8",
// "fd00::/8"), a bare address standing for itself alone. An IPv4-mapped IPv6
// address (::ffff:a.b.c.d) is the IPv4 address it maps, matched against the
// IPv4 networks only, whichever way a network or an address is written.
class NetworkList {
 public:
  NetworkList() = default;

  // Refuses, naming the entry, anything but an address in its usual form
  // (dotted decimal without leading zeros; IPv6 without a zone) and a
  // decimal prefix length within its family's, and a network with bits set
  // past its prefix length, which is most often a mistyped one.
  static Result<NetworkList> parse(const std::vector<std::string>& cidrs);

  // Whether the socket address is inside one of the networks; false for any
  // family but IPv4 and IPv6 and for a length too short for its family.
  bool contains(const sockaddr* address, socklen_t length) const;

  bool empty() const { return v4_.empty() && v6_.empty(); }

 private:
  struct Network {
    std::array<uint8_t, 16> bytes{};  // the first 4 for IPv4
    int prefix = 0;                   // bits
  };

  static bool inside(const std::vector<Network>& networks, const uint8_t* address);

  std::vector<Network> v4_;
  std::vector<Network> v6_;
};

}  // namespace zun3
