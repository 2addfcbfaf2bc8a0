#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zun3 {

inline constexpr std::string_view kDefaultListenAddress = ":9196";

// Where the exporter listens, as Prometheus' exporters spell it:
// "[host]:port", the host a name, an IPv4 address or a bracketed IPv6
// address, none for every address.
struct ListenAddress {
  std::string host;  // empty: every address
  std::uint16_t port = 0;
};

// Reads "HOST:PORT", "[IPV6]:PORT" or ":PORT"; the port a decimal number
// from 0 (any free port) to 65535. A failure is one line.
Result<ListenAddress> parse_listen_address(std::string_view text);

}  // namespace zun3
