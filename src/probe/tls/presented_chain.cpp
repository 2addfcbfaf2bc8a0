#include "probe/tls/presented_chain.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <algorithm>

#include "probe/tls/verify_result_of.h"

namespace zun3 {
namespace {

std::int64_t unix_seconds(const ASN1_TIME* time) {
  struct tm parts = {};
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) {
    return 0;
  }
  return static_cast<std::int64_t>(timegm(&parts));
}

}  // namespace

CertificateFacts presented_chain_facts(X509_STORE_CTX* ctx) {
  CertificateFacts facts;
  if (X509* leaf = X509_STORE_CTX_get0_cert(ctx)) {
    facts.not_after = unix_seconds(X509_get0_notAfter(leaf));
    facts.not_before = unix_seconds(X509_get0_notBefore(leaf));
    facts.chain_earliest_not_after = facts.not_after;
  }
  // The peer's chain, leaf included.
  if (STACK_OF(X509)* presented = X509_STORE_CTX_get0_untrusted(ctx)) {
    for (int i = 0; i < sk_X509_num(presented); ++i) {
      std::int64_t not_after = unix_seconds(X509_get0_notAfter(sk_X509_value(presented, i)));
      if (not_after != 0 &&
          (facts.chain_earliest_not_after == 0 || not_after < facts.chain_earliest_not_after)) {
        facts.chain_earliest_not_after = not_after;
      }
    }
  }
  facts.verify = verify_result_of(X509_STORE_CTX_get_error(ctx));
  return facts;
}

}  // namespace zun3
