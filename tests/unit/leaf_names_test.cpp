// Cases, a leaf made for each with its subjectAltName and common name, and
// the host of a base URL: addresses against address names (IPv4, IPv6 in
// brackets, written out in full), DNS names in any case, with a trailing
// dot, wildcards (whole leftmost label only, one label deep), the common
// name only without alternative names, the empty subject of a leaf named
// only by its alternative names.
#include "probe/tls/leaf_names.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <ostream>
#include <string>

namespace zun3 {
namespace {

// Lets unique_ptr free the key on every way out of make_leaf. unique_ptr does not call it for a
// null pointer.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// A self-signed leaf whose subject is CN=`common_name` (empty: no subject at
// all) with the subjectAltName `alt_names` (empty: none), in the form of
// openssl's configuration ("IP:127.0.0.1,DNS:localhost").
Certificate make_leaf(const std::string& common_name, const std::string& alt_names) {
  // X509_sign needs the private key, so each leaf gets a fresh pair. It is freed when make_leaf
  // returns; the certificate does not depend on this pointer.
  Key key(EVP_EC_gen("P-256"));
  Certificate made(X509_new());
  // Both calls give null on failure. A null leaf then stops the test at its ASSERT_TRUE.
  if (!key || !made) {
    return nullptr;
  }
  // A borrowed pointer for the calls below; made stays the owner.
  X509* x = made.get();
  // The version field counts from 0, so 2 means X.509 version 3, the one that allows extensions
  // such as subjectAltName.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Offsets in seconds from now: the leaf is valid from an hour ago until an hour ahead.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  if (!common_name.empty()) {
    // The first -1 takes the length from the terminating NUL, the second appends the entry at the
    // end, and the 0 starts a new name component.
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
  }
  // Copies the subject, so it must come after the common name is added. Issuer and subject being
  // equal fits a self-signed leaf.
  X509_set_issuer_name(x, X509_get_subject_name(x));
  X509_set_pubkey(x, key.get());
  if (!alt_names.empty()) {
    X509V3_CTX v3;
    // The context starts uninitialised. This marks it as having no configuration database, and the
    // next call fills in the rest.
    X509V3_set_ctx_nodb(&v3);
    // The leaf is passed as both issuer and subject, since it signs itself.
    X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* names =
        X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, alt_names.c_str());
    // A text that OpenSSL cannot parse as alternative names gives null here, and made frees the
    // unfinished certificate.
    if (!names) {
      return nullptr;
    }
    // The certificate takes a copy, so the extension made here must still be freed. The -1 appends
    // it after any others.
    X509_add_ext(x, names, -1);
    X509_EXTENSION_free(names);
  }
  // Signing comes last because the signature covers the fields set above; a later change would
  // invalidate it. The call returns the signature's size, or 0 on failure.
  if (X509_sign(x, key.get(), EVP_sha256()) == 0) {
    return nullptr;
  }
  return made;
}

struct NamesCase {
  const char* name;
  const char* common_name;
  const char* alt_names;
  // Written as in a URL, so an IPv6 address has brackets here but none in alt_names.
  const char* host;
  bool names_it;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NamesCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const NamesCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const NamesCase kCases[] = {
    {"Ipv4",                     "",               "IP:127.0.0.1",                "127.0.0.1",          true},
    {"OtherIpv4",                "",               "IP:127.0.0.2",                "127.0.0.1",          false},
    {"Ipv4AmongOthers",          "zun3 daemon",    "DNS:localhost,IP:10.0.0.1,IP:127.0.0.1", "127.0.0.1", true},
    {"Ipv6InBrackets",           "",               "IP:::1",                      "[::1]",              true},
    {"Ipv6WrittenOut",           "",               "IP:0:0:0:0:0:0:0:1",          "[::1]",              true},
    {"Ipv4ForIpv6",              "",               "IP:127.0.0.1",                "[::1]",              false},
    {"AddressAsDnsName",         "",               "DNS:127.0.0.1",               "127.0.0.1",          false},
    {"DnsName",                  "",               "DNS:localhost",               "localhost",          true},
    {"DnsNameInAnyCase",         "",               "DNS:Daemon.Zun3.Test",        "daemon.ZUN3.test",   true},
    {"TrailingDot",              "",               "DNS:daemon.zun3.test",        "daemon.zun3.test.",  true},
    {"OtherDnsName",             "",               "DNS:elsewhere.test",          "localhost",          false},
    {"DnsNameForAddress",        "",               "DNS:localhost",               "127.0.0.1",          false},
    {"Wildcard",                 "",               "DNS:*.zun3.test",             "daemon.zun3.test",   true},
    {"WildcardOneLabelDeep",     "",               "DNS:*.zun3.test",             "a.daemon.zun3.test", false},
    {"WildcardNotTheParent",     "",               "DNS:*.zun3.test",             "zun3.test",          false},
    {"PartialWildcard",          "",               "DNS:d*.zun3.test",            "daemon.zun3.test",   false},
    {"CommonNameWithoutAltNames", "localhost",     "",                            "localhost",          true},
    {"CommonNameAddress",        "127.0.0.1",      "",                            "127.0.0.1",          true},
    {"CommonNameAddressNoWildcard", "*.0.0.1",     "",                            "127.0.0.1",          false},
    {"CommonNameBesideAltNames", "localhost",      "IP:127.0.0.1",                "localhost",          false},
    {"CommonNameBesideAddress",  "127.0.0.1",      "DNS:localhost",               "127.0.0.1",          false},
    {"EmptySubjectByAddress",    "",               "IP:127.0.0.1,DNS:localhost",  "127.0.0.1",          true},
    {"EmptySubjectByName",       "",               "IP:127.0.0.1,DNS:localhost",  "localhost",          true},
    {"NoNamesAtAll",             "",               "",                            "localhost",          false},
    {"EmptyHost",                "",               "DNS:localhost",               "",                   false},
    {"EmptyBrackets",            "",               "IP:::1",                      "[]",                 false},
};
// clang-format on

class LeafNames : public testing::TestWithParam<NamesCase> {};

// The common name counts only when there are no alternative names of any kind:
// CommonNameBesideAltNames has the common name localhost and only an IP entry beside it, and
// localhost is still refused.
TEST_P(LeafNames, AsTheHttpClientMatchesThem) {
  const NamesCase& c = GetParam();
  Certificate leaf = make_leaf(c.common_name, c.alt_names);
  // Needed for the cases that expect false: leaf_names_host also gives false for a null leaf, so a
  // failed make_leaf would let them pass.
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf_names_host(leaf.get(), c.host), c.names_it);
}

INSTANTIATE_TEST_SUITE_P(Hosts, LeafNames, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A null certificate must give false rather than crash, even for a host that other leaves do name.
TEST(LeafNames, NoLeafNamesNothing) {
  EXPECT_FALSE(leaf_names_host(nullptr, "127.0.0.1"));
}

}  // namespace
}  // namespace zun3
