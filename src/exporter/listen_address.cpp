/*
 * Splits a listen address at its last colon and checks both halves by their form alone, without
 * resolving the host.
 */
#include "exporter/listen_address.h"

namespace zun3 {

Result<ListenAddress> parse_listen_address(std::string_view text) {
  // The last colon, as IPv6 has its own: "[::1]:9196" splits into "[::1]" and "9196".
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    return Failure{"expected [host]:port"};
  }
  std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  if (host.starts_with('[')) {
    // Fewer than three characters means empty brackets.
    if (!host.ends_with(']') || host.size() < 3) {
      return Failure{"expected [host]:port"};
    }
    host = host.substr(1, host.size() - 2);
  } else if (host.find_first_of(":[]") != std::string_view::npos) {
    return Failure{"an IPv6 address goes in brackets: [host]:port"};
  }
  // Five digits at most keep the value within 99999, so it cannot overflow.
  if (port.empty() || port.size() > 5) {
    return Failure{"expected a port from 0 to 65535"};
  }
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') {
      return Failure{"expected a port from 0 to 65535"};
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) {
    return Failure{"expected a port from 0 to 65535"};
  }
  return ListenAddress{std::string(host), static_cast<std::uint16_t>(value)};
}

}  // namespace zun3
