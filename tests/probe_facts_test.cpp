#include "probe/probe_facts.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

namespace zun3 {
namespace {

// libcurl's cumulative timers (microseconds) and the phases they make.
struct TimingCase {
  const char* name;
  CumulativeTimes times;
  ProbeTimings phases;
};

const TimingCase kTimingCases[] = {
    {"new_tls_connection",
     {1000, 3000, 10000, 210000, 250000, 1},
     {0.001, 0.002, 0.007, 0.2, 0.04, 0.25}},
    {"new_plain_connection",
     {1000, 3000, 0, 5000, 6000, 1},
     {0.001, 0.002, 0, 0.002, 0.001, 0.006}},
    // A reused connection reports the lookup of its cache and no connect.
    {"reused_connection", {40, 0, 0, 2000, 2500, 0}, {0, 0, 0, 0.002, 0.0005, 0.0025}},
    {"refused", {1000, 0, 0, 0, 1500, 1}, {0.001, 0, 0, 0, 0, 0.0015}},
    // A timer that reads behind an earlier one makes no negative phase.
    {"timers_out_of_order", {5000, 3000, 2000, 1000, 500, 1}, {0.005, 0, 0, 0, 0, 0.0005}},
};

TEST(PhaseTimings, SplitTheCumulativeTimers) {
  for (const TimingCase& c : kTimingCases) {
    SCOPED_TRACE(c.name);
    ProbeTimings t = phase_timings(c.times);
    EXPECT_DOUBLE_EQ(t.lookup, c.phases.lookup);
    EXPECT_DOUBLE_EQ(t.connect, c.phases.connect);
    EXPECT_DOUBLE_EQ(t.tls, c.phases.tls);
    EXPECT_DOUBLE_EQ(t.first_byte, c.phases.first_byte);
    EXPECT_DOUBLE_EQ(t.transfer, c.phases.transfer);
    EXPECT_DOUBLE_EQ(t.total, c.phases.total);
  }
}

struct VerdictCase {
  long error;
  VerifyResult result;
  const char* name;
};

const VerdictCase kVerdictCases[] = {
    {X509_V_OK, VerifyResult::ok, "ok"},
    {X509_V_ERR_CERT_HAS_EXPIRED, VerifyResult::expired, "expired"},
    {X509_V_ERR_CERT_NOT_YET_VALID, VerifyResult::not_yet_valid, "not_yet_valid"},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, VerifyResult::untrusted, "untrusted"},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, VerifyResult::untrusted, "untrusted"},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, VerifyResult::untrusted, "untrusted"},
    {X509_V_ERR_HOSTNAME_MISMATCH, VerifyResult::hostname_mismatch, "hostname_mismatch"},
    {X509_V_ERR_IP_ADDRESS_MISMATCH, VerifyResult::hostname_mismatch, "hostname_mismatch"},
    {X509_V_ERR_CERT_SIGNATURE_FAILURE, VerifyResult::other, "other"},
};

TEST(VerifyResult, NamesEachVerificationError) {
  for (const VerdictCase& c : kVerdictCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(verify_result_of(c.error), c.result);
    EXPECT_EQ(verify_result_name(verify_result_of(c.error)), c.name);
  }
}

}  // namespace
}  // namespace zun3
