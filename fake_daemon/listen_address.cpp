/*
 * Turns a host text and a port into a socket address ready to bind, trying IPv4 and then IPv6, and
 * fails for anything outside loopback. No name is looked up: apart from "localhost", the text must
 * be a numeric address.
 */
#include "listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace zun3::fake {

Result<ListenAddress> loopback_address(std::string_view host_text, int port) {
  const std::string host = host_text == "localhost" ? "127.0.0.1" : std::string(host_text);
  ListenAddress address;

  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    if ((ntohl(v4.s_addr) >> 24) != 127) {
      return Failure{"not a loopback address: " + host};
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // `port` must already be within 0 to 65535, as the cast drops higher bits.
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr = v4;
    std::memcpy(&address.storage, &sin, sizeof sin);
    address.length = sizeof sin;
    char text[INET_ADDRSTRLEN];
    address.url_host = inet_ntop(AF_INET, &v4, text, sizeof text);
    return address;
  }

  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (!IN6_IS_ADDR_LOOPBACK(&v6)) {
      return Failure{"not a loopback address: " + host};
    }
    sockaddr_in6 sin6{};
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(static_cast<uint16_t>(port));
    sin6.sin6_addr = v6;
    std::memcpy(&address.storage, &sin6, sizeof sin6);
    address.length = sizeof sin6;
    address.url_host = "[::1]";
    return address;
  }

  return Failure{"not a loopback address: " + host};
}

}  // namespace zun3::fake
