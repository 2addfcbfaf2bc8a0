#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zun3 {

// The HTTP client answers "localhost" and every name under ".localhost"
// with the loopback addresses itself, never asking DNS; the same names
// written with the root's trailing dot it would look up. For such a host
// ("localhost.", "daemon.localhost.", in any case) the name without its dot,
// for the connection to be made to; for any other host, nothing.
std::optional<std::string> dotless_loopback_name(std::string_view host);

}  // namespace zun3
