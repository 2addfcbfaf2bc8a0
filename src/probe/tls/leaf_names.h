#pragma once

#include <openssl/x509.h>

#include <string_view>

namespace zun3 {

// Whether `leaf` is a certificate for `host`, as a URL's host part spells it
// ("127.0.0.1", "[::1]", "daemon.example.", in any case), by OpenSSL's own
// name checks and the HTTP client's rules: an address against the address
// names, any other host against the DNS names with a wildcard only as a
// whole leftmost label, the trailing dot of a fully qualified name ignored;
// the subject's common name only when the certificate has no DNS or address
// names at all. False for a null leaf.
bool leaf_names_host(X509* leaf, std::string_view host);

}  // namespace zun3
