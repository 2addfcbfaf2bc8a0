#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>

#include "common/result.h"

namespace zun3::fake {

struct ListenAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  std::string url_host;  // "127.0.0.1" or "[::1]"
};

// Accepts loopback only: "localhost", any address in 127.0.0.0/8, or the IPv6
// loopback address.
Result<ListenAddress> loopback_address(std::string_view host, int port);

}  // namespace zun3::fake
