// Cases:
//   without_elapsed: libcurl's elapsed times left out, other " after " kept
//   check_findings: checks worded alike told once, in order; a failed probe
//     in its own message; hostile and long words made safe and bounded
//   unreachable_findings: four alike told once; two ways each with its names
//   deadline_findings: none without a cut; the cut probe and the bound
//   run_findings: the worst first, the certificate before the time before
//     the checks within a state
#include "plugin/plugin_findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zun3 {
namespace {

// One message and what must be left of it. `name` ends the test's name, so it has to be unique and
// hold only letters, digits and underscores.
struct ElapsedCase {
  std::string name;
  std::string message;
  std::string shown;
};

// An elapsed time runs from " after " through a number to its unit, "ms" or "milliseconds". An "
// after " that begins no time must not end the search: "closed after 12 bytes, after 5 ms" loses
// its last part alone, and the comma before that part stays.
const ElapsedCase kElapsedCases[] = {
    {"Milliseconds", "Operation timed out after 2001 milliseconds with 0 bytes received",
     "Operation timed out with 0 bytes received"},
    {"MsBeforeAColon", "Failed to connect to h port 1 after 3 ms: Couldn't connect to server",
     "Failed to connect to h port 1: Couldn't connect to server"},
    {"AtTheEnd", "closed after 12 bytes, after 5 ms", "closed after 12 bytes,"},
    {"AfterWithoutANumberStays", "retried after a pause", "retried after a pause"},
    {"NumberWithoutAUnitStays", "closed after 12 bytes", "closed after 12 bytes"},
    {"UnitRunningOnStays", "after 3 msx", "after 3 msx"},
    {"NoAfter", "HTTP Error 500", "HTTP Error 500"},
};

// googletest finds this through argument-dependent lookup and prints the case's name instead of
// the struct's bytes, so it has to stay in the namespace of the type.
void PrintTo(const ElapsedCase& c, std::ostream* os) {
  *os << c.name;
}

class WithoutElapsed : public testing::TestWithParam<ElapsedCase> {};

TEST_P(WithoutElapsed, LeavesOutOnlyTheTimeTaken) {
  EXPECT_EQ(without_elapsed(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutElapsed, testing::ValuesIn(kElapsedCases),
                         [](const auto& info) { return info.param.name; });

// Four probes in the run's order, each failed one with the message its
// check shows after "HTTP None ".
struct FindingsRun {
  Diagnosis run;

  FindingsRun() {
    const char* endpoints[] = {"/status", "/health", "/contract", "/metrics"};
    for (size_t i = 0; i < run.probes.size(); ++i) {
      run.probes[i].endpoint = endpoints[i];
      // unreachable_findings is called on these probes below and words their errors all the same,
      // so it does not go by this flag.
      run.probes[i].facts.connected = true;
    }
  }
  // Sets the probe's error alone. A test that needs the failed check too has to list it with the
  // matching message.
  void fail(size_t probe, const std::string& message) { run.probes[probe].result.error = message; }
  // The pointers lead into `list`, so the list must outlive them and must not grow while they are
  // in use.
  std::vector<const Check*> checks(const CheckList& list) {
    std::vector<const Check*> out;
    for (const Check& check : list) {
      out.push_back(&check);
    }
    return out;
  }
};

TEST(CheckFindings, AlikeAreToldOnceInTheirOrder) {
  FindingsRun f;
  // 3 ms here and 4 ms below: with the times kept, the two messages would differ and /contract
  // could not join /status.
  f.fail(0, "Empty reply from server after 3 ms");
  f.fail(2, "Empty reply from server after 4 ms");
  // Groups stand in the order of their first check, so /contract joins /status across the check
  // between them.
  CheckList checks = {{"/status", CheckStatus::fail, "HTTP None Empty reply from server"},
                      {"version_consistency", CheckStatus::fail, "status=None"},
                      {"/contract", CheckStatus::fail, "HTTP None Empty reply from server"},
                      {"secret_safe", CheckStatus::fail, "status=None"}};
  EXPECT_EQ(check_findings(f.checks(checks), f.run),
            (Finding{"/status, /contract (Empty reply from server)",
                     "version_consistency, secret_safe (status=None)"}));
}

TEST(CheckFindings, AreMadeSafeAndBounded) {
  FindingsRun f;
  // The bound counts the escaped text: "reason=x" and the escaped newline take 10 characters, 87
  // of the 200 letters follow, and "..." brings it to 100.
  CheckList checks = {{"safe|to;consume", CheckStatus::warn, "reason=x\n" + std::string(200, 'r')}};
  EXPECT_EQ(check_findings(f.checks(checks), f.run),
            (Finding{"safe\\x7cto\\x3bconsume (reason=x\\n" + std::string(87, 'r') + "...)"}));
}

TEST(UnreachableFindings, FourAlikeAreToldOnce) {
  FindingsRun f;
  for (size_t i = 0; i < 4; ++i) {
    f.fail(i, "Failed to connect to h port 9 after " + std::to_string(i) + " ms: refused");
  }
  EXPECT_EQ(
      unreachable_findings(f.run),
      (std::vector<std::string>{"Failed to connect to h port 9: refused (all four endpoints)"}));
  // fail() overwrites, so probes 0 and 2 keep the refusal while 1 and 3 change. The groups
  // interleave, and each now lists its endpoints instead of "all four endpoints".
  f.fail(1, "Could not resolve host: h");
  f.fail(3, "Could not resolve host: h");
  EXPECT_EQ(unreachable_findings(f.run),
            (Finding{"Failed to connect to h port 9: refused (/status, /contract)",
                     "Could not resolve host: h (/health, /metrics)"}));
}

TEST(DeadlineFindings, NameTheProbeCutAndTheBound) {
  FindingsRun f;
  DeadlinePart part;
  EXPECT_TRUE(deadline_findings(part, f.run).empty());
  // The bound in the message is the part's, since the run's own deadline is not set here.
  part = {PluginState::critical, &f.run.probes[1], 2.5, {}};
  EXPECT_EQ(deadline_findings(part, f.run),
            (std::vector<Finding>{{"no complete answer from /health within 2.5 s"}}));
}

// A failure before the cut made the state CRITICAL: it comes first unless
// -t names CRITICAL too.
TEST(DeadlineFindings, NameTheFailuresBeforeTheCut) {
  FindingsRun f;
  f.fail(0, "HTTP Error 500: Internal Server Error");
  CheckList checks = {
      {"/status", CheckStatus::fail, "HTTP 500 HTTP Error 500: Internal Server Error"}};
  // The part points into both `checks` and the run's probes, so both must outlive it.
  DeadlinePart part = {PluginState::critical, &f.run.probes[1], 2, f.checks(checks),
                       PluginState::ok};
  Finding failed = {"/status (HTTP Error 500: Internal Server Error)"};
  Finding cut = {"no complete answer from /health within 2 s"};
  EXPECT_EQ(deadline_findings(part, f.run), (std::vector<Finding>{failed, cut}));
  part.timeout_state = PluginState::unknown;
  EXPECT_EQ(deadline_findings(part, f.run), (std::vector<Finding>{failed, cut}));
  // At equal rank the cut leads. With OK or UNKNOWN above, the failures did.
  part.timeout_state = PluginState::critical;
  EXPECT_EQ(deadline_findings(part, f.run), (std::vector<Finding>{cut, failed}));
}

TEST(RunFindings, TheWorstFirst) {
  FindingsRun f;
  CheckList checks = {{"safe_to_consume", CheckStatus::warn, "mode=degraded"},
                      {"config_present", CheckStatus::warn, "config_present=False"}};
  PluginVerdict verdict;
  EXPECT_TRUE(run_findings(verdict, f.run).empty());
  verdict.checks.state = PluginState::warning;
  verdict.checks.worst = f.checks(checks);
  // The days and the date are worded as given, neither worked out from the other: 10 days stand
  // beside the date of second 1'800'000'000.
  verdict.certificate = {
      PluginState::warning, true, CertificateFinding::ends_soon, false, 1'800'000'000, 10, 10};
  // CRITICAL lifts the time above the certificate. The certificate and the checks are both
  // WARNING, so between those two the fixed order decides.
  verdict.time = {PluginState::critical, 2.5, 2};
  EXPECT_EQ(run_findings(verdict, f.run),
            (std::vector<Finding>{
                {"took 2.500 s, over 2 s"},
                {"certificate expires in 10.0 days (2027-01-15 08:00 UTC)"},
                {"safe_to_consume (mode=degraded)", "config_present (config_present=False)"}}));
}

}  // namespace
}  // namespace zun3
