/*
 * Words the error for a connection refused because its address is outside the allowed networks.
 */
#include "probe/address_guard.h"

#include <netdb.h>

namespace zun3 {

std::string refused_address_message(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST] = {};
  char port[NI_MAXSERV] = {};
  std::string shown;
  // Only the internet's families: glibc names a local socket "localhost".
  bool internet = address && (address->sa_family == AF_INET || address->sa_family == AF_INET6);
  if (internet && getnameinfo(address, length, host, sizeof host, port, sizeof port,
                              NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    shown = std::string(host) + " port " + port;
  } else {
    shown = "an address of family " + std::to_string(address ? address->sa_family : AF_UNSPEC);
  }
  return "Failed to connect: " + shown + " is outside the allowed networks";
}

}  // namespace zun3
