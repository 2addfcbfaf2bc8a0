/*
 * Picks the OpenSSL check that decides whether a certificate covers a host. Whether it has DNS or
 * address alternative names is settled first, as that rules the common name in or out; then
 * bracketed and dotted IPv4 hosts go to the address check, and others to the name check.
 */
#include "probe/tls/leaf_names.h"

#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <string>

namespace zun3 {
namespace {

// Whether the leaf has a subjectAltName of a DNS name or an address.
bool has_alternative_names(X509* leaf) {
  auto* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
  bool found = false;
  // Without the extension names is null and the loop does not run; one holding only e-mail
  // addresses also gives false.
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && !found; ++i) {
    int type = sk_GENERAL_NAME_value(names, i)->type;
    found = type == GEN_DNS || type == GEN_IPADD;
  }
  GENERAL_NAMES_free(names);
  return found;
}

}  // namespace

bool leaf_names_host(X509* leaf, std::string_view host) {
  if (!leaf || host.empty()) {
    return false;
  }
  const bool alternative_names = has_alternative_names(leaf);
  const unsigned int flags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS |
                             (alternative_names ? X509_CHECK_FLAG_NEVER_CHECK_SUBJECT : 0u);
  in_addr v4{};
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed || inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1) {
    std::string address(bracketed ? host.substr(1, host.size() - 2) : host);
    if (X509_check_ip_asc(leaf, address.c_str(), 0) == 1) {
      return true;
    }
    // Without alternative names the common name is compared as text.
    return !alternative_names && X509_check_host(leaf, address.data(), address.size(),
                                                 X509_CHECK_FLAG_NO_WILDCARDS, nullptr) == 1;
  }
  // A lone "." is kept: X509_check_host takes a length of 0 as a request to measure the text
  // itself.
  if (host.size() > 1 && host.back() == '.') {
    host.remove_suffix(1);
  }
  return X509_check_host(leaf, host.data(), host.size(), flags, nullptr) == 1;
}

}  // namespace zun3
