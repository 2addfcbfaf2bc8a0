#pragma once

namespace zun3 {

// Whether the URLs `a` and `b` name the same host and the same port, a
// scheme's default port standing for an absent one, host names compared
// without regard to case. False when either is not a URL the HTTP client
// parses.
bool same_host_and_port(const char* a, const char* b);

}  // namespace zun3
