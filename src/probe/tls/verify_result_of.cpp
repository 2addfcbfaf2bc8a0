/*
 * Maps OpenSSL's X509_V_* codes to the few verdicts of VerifyResult, in one switch that keeps no
 * state.
 */
#include "probe/tls/verify_result_of.h"

#include <openssl/x509_vfy.h>

namespace zun3 {

VerifyResult verify_result_of(long x509_error) {
  switch (x509_error) {
    case X509_V_OK: return VerifyResult::ok;
    case X509_V_ERR_CERT_HAS_EXPIRED: return VerifyResult::expired;
    case X509_V_ERR_CERT_NOT_YET_VALID: return VerifyResult::not_yet_valid;
    // These codes share a verdict because in each the chain reached no accepted anchor.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED: return VerifyResult::untrusted;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return VerifyResult::hostname_mismatch;
    // An unlisted code, such as X509_V_ERR_CERT_REVOKED, still counts as a failure, never as ok.
    default: return VerifyResult::other;
  }
}

}  // namespace zun3
