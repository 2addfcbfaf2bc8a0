// Cases:
//   the checks' part: all PASS, a WARN, a FAIL among WARNs, no checks at all;
//     the worst checks and the counts it gives
//   plugin_state: the worst of the checks', the certificate's and the time's
//     state; a probe the deadline cut gives the timeout state, whatever else,
//     unless a probe before it failed its endpoint check: CRITICAL
//   response_time_state: above the critical, above the warning, at a
//     threshold, no thresholds; the time's part names the seconds it went
//     over, and is at most the -t bound
//   certificate_state: the days as the range "DAYS:" reads them, and the
//     dates and verdicts that are CRITICAL whatever the days; the
//     certificate's part names which of them it was, and its date
//   plugin_state_word: the monitors' own words
#include "plugin/plugin_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace zun3 {
namespace {

// 2027-01-15 08:00 UTC
constexpr double kNow = 1'800'000'000;

// A run of four probes that ended at kNow after `seconds`, its certificate
// (when it has one) ending in `days`.
struct StateRun {
  // Open to the tests, which set checks, probe facts and the deadline directly.
  Diagnosis run;

  // The start is derived from the end, so started_at plus took is kNow, the moment the
  // certificate's dates are counted from.
  explicit StateRun(double seconds = 0.1) {
    run.took = std::chrono::duration<double>(seconds);
    run.started_at = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(kNow - seconds)));
    const char* endpoints[] = {"/status", "/health", "/contract", "/metrics"};
    for (size_t i = 0; i < run.probes.size(); ++i) {
      run.probes[i].endpoint = endpoints[i];
      // Connected by default, so that a run's failures are not put down to an unreachable daemon.
      run.probes[i].facts.connected = true;
    }
  }
  // Leaf and chain end at the same moment, so the chain does not end first. Negative days give a
  // certificate that has already ended; a second call replaces the first certificate.
  void certificate_ends_in(double days) {
    CertificateFacts& facts = run.certificate.emplace();
    facts.not_before = static_cast<std::int64_t>(kNow - 86400);
    facts.not_after = facts.chain_earliest_not_after =
        static_cast<std::int64_t>(kNow + days * 86400);
  }
  // Changes the duration but keeps the end at kNow: going from 0.1 to 2.5 seconds moves the start
  // 2.4 seconds back. The start has to be moved first, while run.took still holds the old
  // duration.
  void seconds(double took) {
    run.started_at += std::chrono::duration_cast<std::chrono::system_clock::duration>(
        run.took - std::chrono::duration<double>(took));
    run.took = std::chrono::duration<double>(took);
  }
  // The verdict points into this run's checks and probes, so it is of use only while the run lives
  // and those elements stay where they are. It does not follow later changes; ask for a new one
  // after each.
  PluginVerdict verdict(const PluginThresholds& thresholds) const {
    return plugin_state(run, thresholds);
  }
  PluginState state(const PluginThresholds& thresholds) const { return verdict(thresholds).state; }
};

// Lets a test write only the parts it is about: thresholds({}, {14, 7}) sets the certificate's
// days alone, and {5, {}} is a warning without a critical. The timeout state is critical unless
// given.
PluginThresholds thresholds(ResponseTimeThresholds time, CertificateThresholds days = {},
                            PluginState timeout = PluginState::critical) {
  return {time, days, timeout};
}

// The worst checks are given as indexes because their addresses exist only once the test has built
// the list.
struct ChecksCase {
  std::string name;
  std::vector<CheckStatus> statuses;
  PluginState state;
  std::vector<size_t> worst;  // the indexes of the checks that made it
};

// Only checks at the deciding status are listed, in their order: with two FAILs and two WARNs the
// worst are 0 and 2. A passing check is never a worst one, so an OK row lists none.
const ChecksCase kChecksCases[] = {
    {"AllPass", {CheckStatus::pass, CheckStatus::pass}, PluginState::ok, {}},
    {"OneWarns", {CheckStatus::pass, CheckStatus::warn}, PluginState::warning, {1}},
    {"FailAmongWarnings",
     {CheckStatus::fail, CheckStatus::warn, CheckStatus::fail, CheckStatus::warn},
     PluginState::critical,
     {0, 2}},
    {"NoChecks", {}, PluginState::ok, {}},
};

class PluginChecksState : public testing::TestWithParam<ChecksCase> {};

TEST_P(PluginChecksState, TheWorstCheckDecides) {
  const ChecksCase& c = GetParam();
  StateRun run;
  for (CheckStatus status : c.statuses) {
    add_check(run.run.checks, "c", status, "");
  }
  EXPECT_EQ(checks_state(run.run.checks), c.state);
  // The run has no certificate, so the days given here must not change the state.
  PluginVerdict verdict = run.verdict(thresholds({}, {14, 7}));
  EXPECT_EQ(verdict.state, c.state);
  EXPECT_EQ(verdict.checks.state, c.state);
  // Addresses are taken after the last add_check, when the list has its final size.
  std::vector<const Check*> worst;
  for (size_t i : c.worst) {
    worst.push_back(&run.run.checks[i]);
  }
  // Compares addresses, not contents. The checks all share the name "c", so nothing else would
  // tell two with the same status apart.
  EXPECT_EQ(verdict.checks.worst, worst);
  EXPECT_EQ(verdict.checks.total, c.statuses.size());
  // No status may fall outside the three counts.
  EXPECT_EQ(verdict.checks.passing + verdict.checks.warning + verdict.checks.failing,
            c.statuses.size());
  EXPECT_FALSE(verdict.checks.unreachable);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginChecksState, testing::ValuesIn(kChecksCases),
                         [](const auto& info) { return info.param.name; });

// Each step lets another part decide. A WARN check with 3 days left is WARNING without thresholds,
// and CRITICAL once 3 is below the critical 7. With the checks cleared, 3 below 5 gives WARNING. A
// time of 2.5 seconds is above 2, so CRITICAL, and with only the warning of 1 it is WARNING again.
TEST(PluginState, TheWorstPartDecides) {
  StateRun run;
  add_check(run.run.checks, "safe_to_consume", CheckStatus::warn, "");
  run.certificate_ends_in(3);
  EXPECT_EQ(run.state({}), PluginState::warning);
  EXPECT_EQ(run.state(thresholds({}, {14, 7})), PluginState::critical);
  run.run.checks.clear();
  EXPECT_EQ(run.state(thresholds({}, {5, {}})), PluginState::warning);
  run.seconds(2.5);
  EXPECT_EQ(run.state(thresholds({1, 2}, {5, {}})), PluginState::critical);
  EXPECT_EQ(run.state(thresholds({1, {}}, {})), PluginState::warning);
  // The numbers matter as well as the names: they are the exit statuses monitoring plugins
  // conventionally use.
  EXPECT_EQ(static_cast<int>(PluginState::warning), 1);
  EXPECT_EQ(static_cast<int>(PluginState::critical), 2);
  EXPECT_EQ(static_cast<int>(PluginState::unknown), 3);
}

// The state -t names replaces everything else the run found, better or worse.
TEST(PluginState, ADeadlineCutGivesTheTimeoutState) {
  StateRun run(3);
  run.run.probes[2].facts.cut_by_deadline = true;
  // This failure belongs to the cut probe itself, so it does not count as one that happened before
  // the cut.
  add_check(run.run.checks, "/contract", CheckStatus::fail, "");
  run.certificate_ends_in(-1);
  EXPECT_EQ(run.state(thresholds({1, 2}, {14, 7})), PluginState::critical);
  EXPECT_EQ(run.state(thresholds({}, {}, PluginState::unknown)), PluginState::unknown);
  EXPECT_EQ(run.state(thresholds({}, {}, PluginState::ok)), PluginState::ok);
  // The same run without the cut: the failed check and the ended certificate count again, which
  // shows that the cut alone had made it OK.
  run.run.probes[2].facts.cut_by_deadline = false;
  EXPECT_EQ(run.state(thresholds({}, {}, PluginState::ok)), PluginState::critical);
}

// /status answered 500, then the deadline cut /health: a failure that had
// already happened is CRITICAL whatever -t names. The cut probe's own check,
// those after it and the checks of the answers do not count.
struct CutAfterFailureCase {
  std::string name;
  PluginState timeout_state;
};

const CutAfterFailureCase kCutAfterFailureCases[] = {
    {"TimeoutOk", PluginState::ok},
    {"TimeoutWarning", PluginState::warning},
    {"TimeoutCritical", PluginState::critical},
    {"TimeoutUnknown", PluginState::unknown},
};

class DeadlineCutAfterFailure : public testing::TestWithParam<CutAfterFailureCase> {};

// Judges one run twice. First /status passes and the cut gives the timeout state; then /status
// fails and the same cut is CRITICAL under each of the four timeout states.
TEST_P(DeadlineCutAfterFailure, IsCriticalWhateverTheTimeoutState) {
  PluginState timeout = GetParam().timeout_state;
  StateRun run(2);
  run.run.deadline = 2;
  // Every probe but /status is cut, so /status is the only one whose failure can come before the
  // cut.
  for (size_t i = 1; i < 4; ++i) {
    run.run.probes[i].facts.cut_by_deadline = true;
  }
  add_check(run.run.checks, "/status", CheckStatus::pass, "HTTP 200");
  add_check(run.run.checks, "/health", CheckStatus::fail, "HTTP None Deadline reached");
  add_check(run.run.checks, "/contract", CheckStatus::fail, "HTTP None Deadline reached");
  // A check named after no endpoint: its failure must not count as an earlier probe's, even though
  // it fails in both halves of the test.
  add_check(run.run.checks, "version_consistency", CheckStatus::fail, "status=None");
  PluginVerdict verdict = run.verdict(thresholds({}, {}, timeout));
  EXPECT_EQ(verdict.state, timeout);
  // Three checks have failed by now, yet none of them counts as a failure before the cut.
  EXPECT_TRUE(verdict.deadline.failed_before.empty());

  // Replaced in place, so the order of the checks, and with it the address compared below, stays
  // the same.
  run.run.checks[0] = {"/status", CheckStatus::fail, "HTTP 500 HTTP Error 500"};
  verdict = run.verdict(thresholds({}, {}, timeout));
  EXPECT_EQ(verdict.state, PluginState::critical);
  EXPECT_EQ(verdict.deadline.state, PluginState::critical);
  // The state that was asked for is still reported, although the failure overrode it.
  EXPECT_EQ(verdict.deadline.timeout_state, timeout);
  // Three probes are marked as cut; the verdict names the first.
  EXPECT_EQ(verdict.deadline.cut, &run.run.probes[1]);
  EXPECT_EQ(verdict.deadline.failed_before, (std::vector<const Check*>{&run.run.checks[0]}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadlineCutAfterFailure, testing::ValuesIn(kCutAfterFailureCases),
                         [](const auto& info) { return info.param.name; });

// Each part says what made its state: the probe the deadline cut and the
// bound, the checks at the worst state, the certificate's end, the seconds
// the time went over.
TEST(PluginState, EachPartSaysWhatMadeIt) {
  // 2.5 seconds is inside the bound of 3 and no probe is marked as cut, so the deadline's part
  // stays OK and the other three parts each have a finding of their own.
  StateRun run(2.5);
  run.run.deadline = 3;
  add_check(run.run.checks, "/status", CheckStatus::pass, "HTTP 200");
  add_check(run.run.checks, "version_consistency", CheckStatus::fail, "status=1.5.0");
  add_check(run.run.checks, "safe_to_consume", CheckStatus::warn, "mode=degraded");
  add_check(run.run.checks, "secret_safe", CheckStatus::fail, "");
  run.certificate_ends_in(3);
  PluginVerdict verdict = run.verdict(thresholds({1, 2}, {14, {}}));

  EXPECT_EQ(verdict.state, PluginState::critical);
  // A deadline being set is not enough: without a probe marked as cut there is nothing to point
  // to.
  EXPECT_EQ(verdict.deadline.cut, nullptr);
  EXPECT_EQ(verdict.deadline.state, PluginState::ok);
  EXPECT_EQ(verdict.checks.state, PluginState::critical);
  EXPECT_EQ(verdict.checks.worst,
            (std::vector<const Check*>{&run.run.checks[1], &run.run.checks[3]}));
  EXPECT_EQ(verdict.checks.passing, 1u);
  EXPECT_EQ(verdict.checks.warning, 1u);
  EXPECT_EQ(verdict.checks.failing, 2u);
  // 3 days is below the warning of 14 and no critical is given, so this part is WARNING inside a
  // CRITICAL run.
  EXPECT_EQ(verdict.certificate.state, PluginState::warning);
  EXPECT_TRUE(verdict.certificate.presented);
  EXPECT_EQ(verdict.certificate.finding, CertificateFinding::ends_soon);
  EXPECT_EQ(verdict.certificate.date, run.run.certificate->not_after);
  // The tolerance of 1e-6 days is about 0.09 seconds, less than the run's 2.5, so the days have to
  // be counted from the run's end and not from its start.
  EXPECT_NEAR(verdict.certificate.days_left, 3, 1e-6);
  EXPECT_NEAR(verdict.certificate.leaf_days, 3, 1e-6);
  EXPECT_FALSE(verdict.certificate.chain_ends_first);
  EXPECT_EQ(verdict.time.state, PluginState::critical);
  EXPECT_EQ(verdict.time.seconds, 2.5);
  // The threshold that was crossed, not the excess: 2.5 seconds against a critical of 2 gives 2,
  // not 0.5.
  EXPECT_EQ(verdict.time.over, 2.0);

  run.run.probes[1].facts.cut_by_deadline = true;
  run.run.probes[2].facts.cut_by_deadline = true;
  // The cut now outranks the CRITICAL checks and time. The failed checks do not prevent that:
  // /status passed, and the two that failed are named after no endpoint.
  verdict = run.verdict(thresholds({1, 2}, {14, {}}, PluginState::warning));
  EXPECT_EQ(verdict.state, PluginState::warning);
  EXPECT_EQ(verdict.deadline.state, PluginState::warning);
  EXPECT_EQ(verdict.deadline.cut, &run.run.probes[1]);
  EXPECT_EQ(verdict.deadline.bound, 3);
}

// No probe reached the daemon: the checks fail for that.
TEST(PluginState, UnreachableIsTheChecksReason) {
  // The connection flag and the error are set before add_endpoint_check reads the result, so each
  // probe adds a failed check that carries this error.
  StateRun run;
  for (Probe& probe : run.run.probes) {
    probe.facts.connected = false;
    probe.result.error = "Failed to connect to 127.0.0.1 port 9";
    add_endpoint_check(run.run.checks, probe.endpoint, probe.result);
  }
  PluginVerdict verdict = run.verdict({});
  EXPECT_EQ(verdict.state, PluginState::critical);
  EXPECT_TRUE(verdict.checks.unreachable);
  EXPECT_EQ(verdict.checks.worst.size(), 4u);
  // One probe that connected is enough to drop the reason, although its check still fails.
  run.run.probes[3].facts.connected = true;
  EXPECT_FALSE(run.verdict({}).checks.unreachable);
}

struct TimeCase {
  std::string name;
  double seconds;
  ResponseTimeThresholds thresholds;
  PluginState state;
  // The threshold the time went over; empty when it went over none.
  std::optional<double> over = {};
};

// Only a time above a threshold counts: 1 second against 1 is OK, and 2 against {1, 2} is still a
// WARNING over 1. The critical is looked at on its own, so 1.5 against {2, 1} is CRITICAL over 1.
// A warning of 0 is a real threshold, not an absent one: 0.001 seconds goes over it, and the
// expected value is 0 rather than empty.
const TimeCase kTimeCases[] = {
    {"NoThresholds", 100, {}, PluginState::ok},
    {"BelowBoth", 0.5, {1, 2}, PluginState::ok},
    {"AtTheWarningIsInsideItsRange", 1, {1, 2}, PluginState::ok},
    {"AboveTheWarning", 1.001, {1, 2}, PluginState::warning, 1},
    {"AtTheCritical", 2, {1, 2}, PluginState::warning, 1},
    {"AboveTheCritical", 2.5, {1, 2}, PluginState::critical, 2},
    {"CriticalWithoutWarning", 2.5, {{}, 2}, PluginState::critical, 2},
    {"CriticalBelowWarning", 1.5, {2, 1}, PluginState::critical, 1},
    {"ZeroWarnsOnAnyTime", 0.001, {0, {}}, PluginState::warning, 0},
};

void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name;
}

class ResponseTime : public testing::TestWithParam<TimeCase> {};

// Asks the function directly and then through a whole run. That run has no checks, certificate or
// deadline, so nothing caps its time.
TEST_P(ResponseTime, WarnsAndIsCriticalAboveItsSeconds) {
  const TimeCase& c = GetParam();
  EXPECT_EQ(response_time_state(c.seconds, c.thresholds), c.state);
  StateRun run(c.seconds);
  PluginVerdict verdict = run.verdict(thresholds(c.thresholds));
  EXPECT_EQ(verdict.time.state, c.state);
  EXPECT_EQ(verdict.time.over, c.over);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResponseTime, testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return info.param.name; });

// A run ends a moment after its -t bound: the time is the bound, so a
// critical of the bound's seconds is not gone over, and one below it is.
TEST(PluginState, TheTimeIsAtMostTheBound) {
  StateRun run(3.001);
  run.run.deadline = 3;
  PluginVerdict verdict = run.verdict(thresholds({{}, 3}));
  // The recorded 3.001 seconds is cut down to the bound, so a critical of 3 is met but not
  // exceeded. Uncapped, the same run would be CRITICAL.
  EXPECT_EQ(verdict.time.seconds, 3);
  EXPECT_EQ(verdict.time.state, PluginState::ok);
  verdict = run.verdict(thresholds({{}, 2.5}));
  EXPECT_EQ(verdict.time.state, PluginState::critical);
  EXPECT_EQ(verdict.time.over, 2.5);
  // Without a bound the time is reported as it was taken.
  run.run.deadline.reset();
  EXPECT_EQ(run.verdict({}).time.seconds, 3.001);
}

struct CertificateStateCase {
  std::string name;
  // Belongs to the chain; the leaf's own end is fixed by the fixture.
  double days_left;     // of the first certificate to end
  // Negative when the leaf has already started, positive when its start is still to come.
  double started_days;  // the leaf's start, from now
  VerifyResult verify;
  CertificateThresholds thresholds;
  PluginState state;
  CertificateFinding finding;
};

// Days alert below a threshold, not at it: 14 against 14 is OK and 13.9 is WARNING; 7 against 7 is
// still WARNING and 6.9 is CRITICAL. A certificate that has ended or not yet started is CRITICAL
// even without thresholds. Two rows share the verdict not_yet_valid and differ in the leaf's
// start: one day ahead is not_yet_started, one day past is chain_not_yet_valid.
const CertificateStateCase kCertificateStateCases[] = {
    {"FarOff", 200, -1, VerifyResult::ok, {14, 7}, PluginState::ok, CertificateFinding::none},
    {"AtTheWarningDaysIsInsideItsRange",
     14,
     -1,
     VerifyResult::ok,
     {14, 7},
     PluginState::ok,
     CertificateFinding::none},
    {"BelowTheWarningDays",
     13.9,
     -1,
     VerifyResult::ok,
     {14, 7},
     PluginState::warning,
     CertificateFinding::ends_soon},
    {"AtTheCriticalDays",
     7,
     -1,
     VerifyResult::ok,
     {14, 7},
     PluginState::warning,
     CertificateFinding::ends_soon},
    {"BelowTheCriticalDays",
     6.9,
     -1,
     VerifyResult::ok,
     {14, 7},
     PluginState::critical,
     CertificateFinding::ends_soon},
    {"ExpiredWithoutThresholds",
     -0.1,
     -1,
     VerifyResult::expired,
     {},
     PluginState::critical,
     CertificateFinding::ended},
    {"EndedByItsDatesAlone",
     -0.1,
     -1,
     VerifyResult::ok,
     {},
     PluginState::critical,
     CertificateFinding::ended},
    {"NotYetStartedWithoutThresholds",
     365,
     1,
     VerifyResult::not_yet_valid,
     {},
     PluginState::critical,
     CertificateFinding::not_yet_started},
    {"NotYetValidInItsChain",
     365,
     -1,
     VerifyResult::not_yet_valid,
     {14, 7},
     PluginState::critical,
     CertificateFinding::chain_not_yet_valid},
    {"ExpiredInItsChain",
     365,
     -1,
     VerifyResult::expired,
     {14, 7},
     PluginState::critical,
     CertificateFinding::chain_expired},
    {"UntrustedIsTheChecksConcern",
     365,
     -1,
     VerifyResult::untrusted,
     {14, 7},
     PluginState::ok,
     CertificateFinding::none},
};

void PrintTo(const CertificateStateCase& c, std::ostream* os) {
  *os << c.name;
}

class CertificateState : public testing::TestWithParam<CertificateStateCase> {
 protected:
  // The leaf ends in 400 days, later than any days_left in the table, so the chain ends first in
  // every row. A new row has to stay below 400 to keep that true.
  CertificateFacts certificate() const {
    const CertificateStateCase& c = GetParam();
    CertificateFacts facts;
    facts.not_before = static_cast<std::int64_t>(kNow + c.started_days * 86400);
    facts.not_after = static_cast<std::int64_t>(kNow + 400 * 86400);
    facts.chain_earliest_not_after = static_cast<std::int64_t>(kNow + c.days_left * 86400);
    facts.verify = c.verify;
    return facts;
  }
};

TEST_P(CertificateState, JudgesTheFirstCertificateToEnd) {
  const CertificateStateCase& c = GetParam();
  CertificateFacts facts = certificate();
  // Takes the moment of judgement as an argument, so no run is needed here.
  EXPECT_EQ(certificate_state(&facts, c.thresholds, kNow), c.state);
}

TEST_P(CertificateState, ItsPartSaysWhichDateMadeIt) {
  const CertificateStateCase& c = GetParam();
  StateRun run(0);
  // A copy of the stored facts, kept to compare the reported date with the dates that went in.
  CertificateFacts facts = run.run.certificate.emplace(certificate());
  PluginVerdict verdict = run.verdict(thresholds({}, c.thresholds));
  EXPECT_EQ(verdict.state, c.state);
  EXPECT_EQ(verdict.certificate.state, c.state);
  EXPECT_EQ(verdict.certificate.finding, c.finding);
  EXPECT_TRUE(verdict.certificate.chain_ends_first);
  // Within a fraction of a second, so the days must be the chain's, not the leaf's 400.
  EXPECT_NEAR(verdict.certificate.days_left, c.days_left, 1e-6);
  EXPECT_NEAR(verdict.certificate.leaf_days, 400, 1e-6);
  // Which date is reported depends on the finding: an end, past or near, gives the chain's
  // earliest end, and a start still to come gives the leaf's start. For the other findings the
  // test makes no claim about the date.
  switch (c.finding) {
    case CertificateFinding::ended:
    case CertificateFinding::ends_soon:
      EXPECT_EQ(verdict.certificate.date, facts.chain_earliest_not_after);
      break;
    case CertificateFinding::not_yet_started:
      EXPECT_EQ(verdict.certificate.date, facts.not_before);
      break;
    default: break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CertificateState, testing::ValuesIn(kCertificateStateCases),
                         [](const auto& info) { return info.param.name; });

// The days are given on purpose: thresholds without a certificate must neither alert nor produce a
// finding.
TEST(PluginState, NoCertificateOverPlainHttp) {
  StateRun run;
  PluginVerdict verdict = run.verdict(thresholds({}, {14, 7}));
  EXPECT_FALSE(verdict.certificate.presented);
  EXPECT_EQ(verdict.certificate.state, PluginState::ok);
  EXPECT_EQ(verdict.certificate.finding, CertificateFinding::none);
}

// These are also the words -t takes after its colon, so a change here affects what users type as
// well as what they read.
TEST(PluginState, WordsAreTheMonitorsOwn) {
  EXPECT_EQ(plugin_state_word(PluginState::ok), "OK");
  EXPECT_EQ(plugin_state_word(PluginState::warning), "WARNING");
  EXPECT_EQ(plugin_state_word(PluginState::critical), "CRITICAL");
  EXPECT_EQ(plugin_state_word(PluginState::unknown), "UNKNOWN");
}

}  // namespace
}  // namespace zun3
