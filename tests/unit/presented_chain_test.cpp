// Cases, a chain of root, intermediate and leaf made for each case (the
// peer presenting leaf and intermediate) and verified against the root:
//   the leaf's dates, and the earliest end over what was presented: the
//     intermediate's when it ends first, the leaf's when it does; a trusted
//     root that ends sooner still, never presented, not counted
//   the verdict beside them: an expired leaf, a root not trusted (the dates
//     read all the same)
#include "probe/tls/presented_chain.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <ostream>
#include <string>

namespace zun3 {
namespace {

constexpr long kDay = 24 * 3600;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// A certificate for `name` valid from `from` to `to` seconds from `now`,
// signed by `issuer` (itself when null); a CA when `ca`.
Certificate make_certificate(const std::string& name, time_t now, long from, long to, bool ca,
                             EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key) {
  Certificate made(X509_new());
  X509* x = made.get();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(name.size()) + from + to);
  time_t at = now;
  X509_time_adj_ex(X509_getm_notBefore(x), 0, from, &at);
  X509_time_adj_ex(X509_getm_notAfter(x), 0, to, &at);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(x, X509_get_subject_name(issuer ? issuer : x));
  X509_set_pubkey(x, key);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, issuer ? issuer : x, x, nullptr, nullptr, 0);
  if (X509_EXTENSION* constraints = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints,
                                                        ca ? "critical,CA:TRUE" : "CA:FALSE")) {
    X509_add_ext(x, constraints, -1);
    X509_EXTENSION_free(constraints);
  }
  if (X509_sign(x, issuer_key ? issuer_key : key, EVP_sha256()) == 0) {
    return nullptr;
  }
  return made;
}

struct ChainCase {
  const char* name;
  // Validity, in seconds from now, of each certificate.
  long root_from, root_to;
  long intermediate_from, intermediate_to;
  long leaf_from, leaf_to;
  bool root_trusted;
  VerifyResult verify;
  enum class Earliest { leaf, intermediate } earliest;
};

void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.name;
}

const ChainCase kCases[] = {
    {"IntermediateEndsFirst", -kDay, 3650 * kDay, -kDay, kDay, -kDay, 365 * kDay, true,
     VerifyResult::ok, ChainCase::Earliest::intermediate},
    {"LeafEndsFirst", -kDay, 3650 * kDay, -kDay, 730 * kDay, -kDay, 90 * kDay, true,
     VerifyResult::ok, ChainCase::Earliest::leaf},
    {"TrustedRootEndingSoonerIsNotPresented", -kDay, 3600, -kDay, 730 * kDay, -kDay, 90 * kDay,
     true, VerifyResult::ok, ChainCase::Earliest::leaf},
    {"ExpiredLeaf", -kDay, 3650 * kDay, -kDay, 730 * kDay, -30 * kDay, -kDay, true,
     VerifyResult::expired, ChainCase::Earliest::leaf},
    {"RootNotTrusted", -kDay, 3650 * kDay, -kDay, kDay, -kDay, 365 * kDay, false,
     VerifyResult::untrusted, ChainCase::Earliest::intermediate},
};

class PresentedChain : public testing::TestWithParam<ChainCase> {};

TEST_P(PresentedChain, FactsOfWhatThePeerPresented) {
  const ChainCase& c = GetParam();
  time_t now = std::time(nullptr);
  Key root_key(EVP_EC_gen("P-256")), intermediate_key(EVP_EC_gen("P-256")),
      leaf_key(EVP_EC_gen("P-256"));
  ASSERT_TRUE(root_key && intermediate_key && leaf_key);
  Certificate root = make_certificate("Chain Test Root", now, c.root_from, c.root_to, true,
                                      root_key.get(), nullptr, nullptr);
  ASSERT_TRUE(root);
  Certificate intermediate =
      make_certificate("Chain Test Intermediate", now, c.intermediate_from, c.intermediate_to, true,
                       intermediate_key.get(), root.get(), root_key.get());
  ASSERT_TRUE(intermediate);
  Certificate leaf = make_certificate("127.0.0.1", now, c.leaf_from, c.leaf_to, false,
                                      leaf_key.get(), intermediate.get(), intermediate_key.get());
  ASSERT_TRUE(leaf);

  X509_STORE* store = X509_STORE_new();
  if (c.root_trusted) {
    X509_STORE_add_cert(store, root.get());
  }
  STACK_OF(X509)* presented = sk_X509_new_null();
  sk_X509_push(presented, leaf.get());
  sk_X509_push(presented, intermediate.get());
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  ASSERT_EQ(X509_STORE_CTX_init(ctx, store, leaf.get(), presented), 1);
  X509_verify_cert(ctx);

  CertificateFacts facts = presented_chain_facts(ctx);

  X509_STORE_CTX_free(ctx);
  sk_X509_free(presented);
  X509_STORE_free(store);
  const long slack = 5;
  EXPECT_NEAR(facts.not_before, now + c.leaf_from, slack);
  EXPECT_NEAR(facts.not_after, now + c.leaf_to, slack);
  EXPECT_NEAR(facts.chain_earliest_not_after,
              now + (c.earliest == ChainCase::Earliest::leaf ? c.leaf_to : c.intermediate_to),
              slack);
  EXPECT_EQ(facts.verify, c.verify);
}

INSTANTIATE_TEST_SUITE_P(Chains, PresentedChain, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SerialCase {
  const char* name;
  const char* serial;  // decimal, as BN_dec2bn reads it
  const char* hex;     // as the facts have it
};

void PrintTo(const SerialCase& c, std::ostream* os) {
  *os << c.name;
}

// Whole bytes in lowercase, as `openssl x509 -serial` shows them.
const SerialCase kSerials[] = {
    {"Zero", "0", "00"},
    {"One", "1", "01"},
    {"OneByte", "171", "ab"},
    {"TwoBytes", "256", "0100"},
    {"TwentyBytes", "1461501637330902918203684832716283019655932542975",
     "ffffffffffffffffffffffffffffffffffffffff"},
    {"Negative", "-1", "-01"},
    {"NegativeTwoBytes", "-4095", "-0fff"},
};

class PresentedSerial : public testing::TestWithParam<SerialCase> {};

TEST_P(PresentedSerial, InWholeBytes) {
  const SerialCase& c = GetParam();
  time_t now = std::time(nullptr);
  Key key(EVP_EC_gen("P-256"));
  ASSERT_TRUE(key);
  Certificate leaf =
      make_certificate("127.0.0.1", now, -kDay, kDay, false, key.get(), nullptr, nullptr);
  ASSERT_TRUE(leaf);
  // Set after signing: the facts are read whatever the verdict.
  BIGNUM* serial = nullptr;
  ASSERT_GT(BN_dec2bn(&serial, c.serial), 0);
  ASSERT_TRUE(BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(leaf.get())));
  BN_free(serial);

  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  ASSERT_EQ(X509_STORE_CTX_init(ctx, store, leaf.get(), nullptr), 1);
  X509_verify_cert(ctx);
  CertificateFacts facts = presented_chain_facts(ctx);
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  EXPECT_EQ(facts.serial, c.hex);
}

INSTANTIATE_TEST_SUITE_P(Serials, PresentedSerial, testing::ValuesIn(kSerials),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
