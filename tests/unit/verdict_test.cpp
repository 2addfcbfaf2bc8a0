// Cases:
//   worst_status and the exit statuses: all PASS, a WARN, a FAIL among WARNs,
//     no checks at all
//   plugin_state: the worst of the checks', the certificate's and the time's
//     state; a probe the deadline cut gives the timeout state, whatever else
//   response_time_state: above the critical, above the warning, at a
//     threshold, no thresholds
//   certificate_state: the days as the range "DAYS:" reads them, and the
//     dates and verdicts that are CRITICAL whatever the days
#include "checks/verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zun3 {
namespace {

struct StatusCase {
  std::string name;
  std::vector<CheckStatus> statuses;
  CheckStatus worst;
  int exit_status;
  PluginState plugin;
};

const StatusCase kStatusCases[] = {
    {"AllPass", {CheckStatus::pass, CheckStatus::pass}, CheckStatus::pass, 0, PluginState::ok},
    {"OneWarns",
     {CheckStatus::pass, CheckStatus::warn},
     CheckStatus::warn,
     0,
     PluginState::warning},
    {"FailAmongWarnings",
     {CheckStatus::warn, CheckStatus::fail, CheckStatus::warn},
     CheckStatus::fail,
     2,
     PluginState::critical},
    {"NoChecks", {}, CheckStatus::pass, 0, PluginState::ok},
};

class Verdict : public testing::TestWithParam<StatusCase> {};

TEST_P(Verdict, TheWorstCheckDecides) {
  const StatusCase& c = GetParam();
  CheckList checks;
  for (CheckStatus status : c.statuses) {
    add_check(checks, "c", status, "");
  }
  EXPECT_EQ(worst_status(checks), c.worst);
  EXPECT_EQ(doctor_exit_status(checks), c.exit_status);
  EXPECT_EQ(textfile_exit_status(checks), c.exit_status);
  EXPECT_EQ(checks_state(checks), c.plugin);
  std::array<Probe, 4> probes;
  PluginThresholds thresholds;
  thresholds.certificate = {14, 7};
  EXPECT_EQ(plugin_state({probes, checks, nullptr, 0, 0}, thresholds), c.plugin);
}

INSTANTIATE_TEST_SUITE_P(Cases, Verdict, testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return info.param.name; });

// A run of four probes that took `seconds`, judged at kNow, its certificate
// (when it has one) ending in `days`.
constexpr double kNow = 1'800'000'000;

struct StateRun {
  std::array<Probe, 4> probes;
  CheckList checks;
  std::optional<CertificateFacts> certificate;
  double seconds = 0.1;

  void certificate_ends_in(double days) {
    CertificateFacts& facts = certificate.emplace();
    facts.not_before = static_cast<std::int64_t>(kNow - 86400);
    facts.not_after = facts.chain_earliest_not_after =
        static_cast<std::int64_t>(kNow + days * 86400);
  }
  PluginState state(const PluginThresholds& thresholds) const {
    return plugin_state({probes, checks, certificate ? &*certificate : nullptr, seconds, kNow},
                        thresholds);
  }
};

PluginThresholds thresholds(ResponseTimeThresholds time, CertificateThresholds days = {},
                            PluginState timeout = PluginState::critical) {
  return {time, days, timeout};
}

TEST(PluginState, TheWorstPartDecides) {
  StateRun run;
  add_check(run.checks, "safe_to_consume", CheckStatus::warn, "");
  run.certificate_ends_in(3);
  EXPECT_EQ(run.state({}), PluginState::warning);
  EXPECT_EQ(run.state(thresholds({}, {14, 7})), PluginState::critical);
  run.checks.clear();
  EXPECT_EQ(run.state(thresholds({}, {5, {}})), PluginState::warning);
  run.seconds = 2.5;
  EXPECT_EQ(run.state(thresholds({1, 2}, {5, {}})), PluginState::critical);
  EXPECT_EQ(run.state(thresholds({1, {}}, {})), PluginState::warning);
  EXPECT_EQ(static_cast<int>(PluginState::warning), 1);
  EXPECT_EQ(static_cast<int>(PluginState::critical), 2);
  EXPECT_EQ(static_cast<int>(PluginState::unknown), 3);
}

// The state -t names replaces everything else the run found, better or worse.
TEST(PluginState, ADeadlineCutGivesTheTimeoutState) {
  StateRun run;
  run.probes[2].facts.cut_by_deadline = true;
  add_check(run.checks, "/contract", CheckStatus::fail, "");
  run.certificate_ends_in(-1);
  run.seconds = 3;
  EXPECT_EQ(run.state(thresholds({1, 2}, {14, 7})), PluginState::critical);
  EXPECT_EQ(run.state(thresholds({}, {}, PluginState::unknown)), PluginState::unknown);
  EXPECT_EQ(run.state(thresholds({}, {}, PluginState::ok)), PluginState::ok);
  run.probes[2].facts.cut_by_deadline = false;
  EXPECT_EQ(run.state(thresholds({}, {}, PluginState::ok)), PluginState::critical);
}

struct TimeCase {
  std::string name;
  double seconds;
  ResponseTimeThresholds thresholds;
  PluginState state;
};

const TimeCase kTimeCases[] = {
    {"NoThresholds", 100, {}, PluginState::ok},
    {"BelowBoth", 0.5, {1, 2}, PluginState::ok},
    {"AtTheWarningIsInsideItsRange", 1, {1, 2}, PluginState::ok},
    {"AboveTheWarning", 1.001, {1, 2}, PluginState::warning},
    {"AtTheCritical", 2, {1, 2}, PluginState::warning},
    {"AboveTheCritical", 2.5, {1, 2}, PluginState::critical},
    {"CriticalWithoutWarning", 2.5, {{}, 2}, PluginState::critical},
    {"CriticalBelowWarning", 1.5, {2, 1}, PluginState::critical},
    {"ZeroWarnsOnAnyTime", 0.001, {0, {}}, PluginState::warning},
};

void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name;
}

class ResponseTime : public testing::TestWithParam<TimeCase> {};

TEST_P(ResponseTime, WarnsAndIsCriticalAboveItsSeconds) {
  const TimeCase& c = GetParam();
  EXPECT_EQ(response_time_state(c.seconds, c.thresholds), c.state);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResponseTime, testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return info.param.name; });

struct CertificateStateCase {
  std::string name;
  double days_left;     // of the first certificate to end
  double started_days;  // the leaf's start, from now
  VerifyResult verify;
  CertificateThresholds thresholds;
  PluginState state;
};

const CertificateStateCase kCertificateStateCases[] = {
    {"FarOff", 200, -1, VerifyResult::ok, {14, 7}, PluginState::ok},
    {"AtTheWarningDaysIsInsideItsRange", 14, -1, VerifyResult::ok, {14, 7}, PluginState::ok},
    {"BelowTheWarningDays", 13.9, -1, VerifyResult::ok, {14, 7}, PluginState::warning},
    {"AtTheCriticalDays", 7, -1, VerifyResult::ok, {14, 7}, PluginState::warning},
    {"BelowTheCriticalDays", 6.9, -1, VerifyResult::ok, {14, 7}, PluginState::critical},
    {"ExpiredWithoutThresholds", -0.1, -1, VerifyResult::expired, {}, PluginState::critical},
    {"EndedByItsDatesAlone", -0.1, -1, VerifyResult::ok, {}, PluginState::critical},
    {"NotYetStartedWithoutThresholds",
     365,
     1,
     VerifyResult::not_yet_valid,
     {},
     PluginState::critical},
    {"NotYetValidInItsChain", 365, -1, VerifyResult::not_yet_valid, {14, 7}, PluginState::critical},
    {"UntrustedIsTheChecksConcern", 365, -1, VerifyResult::untrusted, {14, 7}, PluginState::ok},
};

void PrintTo(const CertificateStateCase& c, std::ostream* os) {
  *os << c.name;
}

class CertificateState : public testing::TestWithParam<CertificateStateCase> {};

TEST_P(CertificateState, JudgesTheFirstCertificateToEnd) {
  const CertificateStateCase& c = GetParam();
  CertificateFacts certificate;
  certificate.not_before = static_cast<std::int64_t>(kNow + c.started_days * 86400);
  certificate.not_after = static_cast<std::int64_t>(kNow + 400 * 86400);
  certificate.chain_earliest_not_after = static_cast<std::int64_t>(kNow + c.days_left * 86400);
  certificate.verify = c.verify;
  EXPECT_EQ(certificate_state(&certificate, c.thresholds, kNow), c.state);
}

INSTANTIATE_TEST_SUITE_P(Cases, CertificateState, testing::ValuesIn(kCertificateStateCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zun3
