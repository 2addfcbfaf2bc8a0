#pragma once

#include <sys/socket.h>

#include <functional>
#include <string>

namespace zun3 {

// Whether a run may connect to `address` (true), asked of every address the
// HTTP client is about to connect to, redirects and each address a name
// resolves to included, before the socket is opened. The port is part of
// the address.
using AddressGuard = std::function<bool(const sockaddr* address, socklen_t length)>;

// The message of a probe whose connections the guard refused, naming the
// address numerically, port included: "Failed to connect: 10.0.0.1 port 80
// is outside the allowed networks".
std::string refused_address_message(const sockaddr* address, socklen_t length);

}  // namespace zun3
