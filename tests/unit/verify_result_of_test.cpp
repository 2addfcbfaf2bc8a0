#include "probe/tls/verify_result_of.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <set>

namespace zun3 {
namespace {

// OpenSSL's verification codes, and some it may add later.
constexpr long kLastCode = 300;

TEST(VerifyResultOf, OnlyASuccessfulVerificationIsOk) {
  EXPECT_EQ(verify_result_of(X509_V_OK), VerifyResult::ok);
  for (long code = -1; code <= kLastCode; ++code) {
    if (code != X509_V_OK) {
      EXPECT_NE(verify_result_of(code), VerifyResult::ok) << code;
    }
  }
}

TEST(VerifyResultOf, EveryVerdictComesOfSomeVerification) {
  std::set<VerifyResult> seen;
  for (long code = 0; code <= kLastCode; ++code) {
    seen.insert(verify_result_of(code));
  }
  EXPECT_EQ(seen, std::set<VerifyResult>(std::begin(kVerifyResults), std::end(kVerifyResults)));
}

// What the plugin and the textfile writer tell apart: the certificate's
// dates, a chain that leads to no trusted root, and a name that does not fit.
TEST(VerifyResultOf, TheProblemsAnOperatorActsOnHaveTheirOwnVerdict) {
  EXPECT_EQ(verify_result_of(X509_V_ERR_CERT_HAS_EXPIRED), VerifyResult::expired);
  EXPECT_EQ(verify_result_of(X509_V_ERR_CERT_NOT_YET_VALID), VerifyResult::not_yet_valid);
  for (long code : {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
                    X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN}) {
    EXPECT_EQ(verify_result_of(code), VerifyResult::untrusted) << code;
  }
  for (long code : {X509_V_ERR_HOSTNAME_MISMATCH, X509_V_ERR_IP_ADDRESS_MISMATCH}) {
    EXPECT_EQ(verify_result_of(code), VerifyResult::hostname_mismatch) << code;
  }
}

}  // namespace
}  // namespace zun3
