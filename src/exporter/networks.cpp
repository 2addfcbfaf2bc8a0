/*
 * Parses CIDRs into two lists, IPv4 and IPv6, and tests socket addresses against them by comparing
 * leading bits. Parsing and lookup both turn IPv4-mapped IPv6 into plain IPv4, and they must keep
 * doing so alike, or the same address would match in one spelling and not in the other.
 */
#include "exporter/networks.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "exporter/yaml_reading.h"

namespace zun3 {
namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

bool is_mapped(const uint8_t* v6) {
  return std::memcmp(v6, kMappedPrefix, sizeof kMappedPrefix) == 0;
}

// Whether the first `prefix` bits of `a` and `b` are equal.
bool same_prefix(const uint8_t* a, const uint8_t* b, int prefix) {
  int whole = prefix / 8;
  if (std::memcmp(a, b, static_cast<size_t>(whole)) != 0) {
    return false;
  }
  int rest = prefix % 8;
  // Also keeps the read below in bounds: at a full prefix, a[whole] would lie past the address's
  // last byte.
  if (rest == 0) {
    return true;
  }
  // For a prefix of 12, one whole byte is compared above and the mask is 0xF0, the top 4 bits of
  // the second.
  auto mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

// A prefix length: decimal digits, no sign and no leading zero, at most `max`.
std::optional<int> prefix_length(std::string_view text, int max) {
  // At most three digits, so the value cannot overflow.
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value <= max ? std::optional<int>(value) : std::nullopt;
}

std::string address_text(int family, const uint8_t* bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(family, bytes, text, sizeof text);
  return text;
}

}  // namespace

Result<NetworkList> NetworkList::parse(const std::vector<std::string>& cidrs) {
  NetworkList list;
  for (const std::string& cidr : cidrs) {
    auto refused = [&cidr](std::string_view why) {
      return Failure{"network " + quote_value(cidr) + ": " + std::string(why)};
    };
    std::string_view text = cidr;
    size_t slash = text.find('/');
    // Without a slash, substr takes the whole text and the prefix stays the family's full length,
    // 32 or 128.
    std::string address(text.substr(0, slash));
    Network network;
    int family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), network.bytes.data()) != 1) {
      family = AF_INET6;
      if (inet_pton(AF_INET6, address.c_str(), network.bytes.data()) != 1) {
        return refused(
            "expected an IPv4 or IPv6 address and a prefix length, as 10.0.0.0/8 or fd00::/8");
      }
    }
    int max = family == AF_INET ? 32 : 128;
    network.prefix = max;
    if (slash != std::string_view::npos) {
      std::optional<int> prefix = prefix_length(text.substr(slash + 1), max);
      if (!prefix) {
        return refused("the prefix length must be a whole number from 0 to " + std::to_string(max));
      }
      network.prefix = *prefix;
    }
    std::array<uint8_t, 16> masked{};
    for (int bit = 0; bit < network.prefix; ++bit) {
      masked[bit / 8] |= network.bytes[bit / 8] & (0x80 >> (bit % 8));
    }
    if (masked != network.bytes) {
      return refused("bits are set past the prefix length: the network is " +
                     address_text(family, masked.data()) + "/" + std::to_string(network.prefix));
    }
    if (family == AF_INET6 && network.prefix >= 96 && is_mapped(network.bytes.data())) {
      Network v4;
      std::memcpy(v4.bytes.data(), network.bytes.data() + 12, 4);
      v4.prefix = network.prefix - 96;
      list.v4_.push_back(v4);
    } else {
      (family == AF_INET ? list.v4_ : list.v6_).push_back(network);
    }
  }
  return list;
}

// An empty list matches nothing.
bool NetworkList::inside(const std::vector<Network>& networks, const uint8_t* address) {
  for (const Network& network : networks) {
    if (same_prefix(network.bytes.data(), address, network.prefix)) {
      return true;
    }
  }
  return false;
}

bool NetworkList::contains(const sockaddr* address, socklen_t length) const {
  // The length must cover the family field before it is read.
  if (address == nullptr || length < static_cast<socklen_t>(sizeof(sa_family_t))) {
    return false;
  }
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in v4;
    // Copied out, as the caller's pointer may not be aligned for sockaddr_in.
    std::memcpy(&v4, address, sizeof v4);
    return inside(v4_, reinterpret_cast<const uint8_t*>(&v4.sin_addr));
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 v6;
    std::memcpy(&v6, address, sizeof v6);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v6.sin6_addr);
    // The IPv4 address is the last 4 of the 16 bytes, after the 12 of the mapped prefix.
    return is_mapped(bytes) ? inside(v4_, bytes + 12) : inside(v6_, bytes);
  }
  return false;
}

}  // namespace zun3
