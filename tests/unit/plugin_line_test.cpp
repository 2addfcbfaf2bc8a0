/*
 * Checks the text the plugin prints: a first line with the state, its reasons and the performance
 * data after " | ", then the long output. LineRun builds a finished run without any network,
 * plugin_state judges it, and plugin_output words that verdict from the same run and thresholds.
 * Two tables drive most of the wording, one for checks, times and deadlines and one for
 * certificates; the single tests after them cover length bounds, escaping and verdicts filled in
 * by hand. The tables are built during static initialization, so the strings and check lists they
 * use have to be defined above them.
 */
#include "plugin/plugin_line.h"
#include "support/plugin_thresholds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zun3 {
namespace {

// plugin_output's first line for a list of checks: the run reached the
// daemon unless `probes` says otherwise.
struct LineCase {
  std::string name;
  std::vector<Check> checks;
  std::string url;
  // Becomes the run's `took`; the line prints it with six decimals, so 0.0123456 reads 0.012346s.
  double seconds;
  std::string line;  // the probes' times kProbeTimes unless it names them
  PluginThresholds thresholds = {};
  // Called once the LineRun is built, so it can override the connection, errors and timings set
  // there. Empty means no change.
  std::function<void(Diagnosis&)> probes = {};
};

// The certificate's part of the line: the healthy checks, the leaf ending
// `leaf_days` and the first presented certificate `chain_days` from now, the
// leaf valid from a day ago unless `starts_days` says otherwise.
struct CertificateCase {
  std::string name;
  double leaf_days;
  double chain_days;
  VerifyResult verify;
  // An empty bound leaves its field in the performance data blank: no warning and 7 critical days
  // read ";;7:".
  std::optional<double> warning_days, critical_days;
  PluginState state;
  std::string text;  // the text before " | "
  std::string days;  // the last two performance data
  // Days from now, negative for the past: -1 began a day ago, 1 begins tomorrow.
  double starts_days = -1;
};

// The struct holds a std::function, which has no readable form, so a failure prints the name
// alone.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(const CertificateCase& c, std::ostream* os) {
  *os << c.name;
}

using namespace std::string_literals;

// Each entry reads label=value;warning;critical;minimum;maximum. Without thresholds from the case,
// a single WARN is already outside its bound of 0, and so is a single FAIL; `passing` has no
// bounds.
const std::string kPerfOk = "passing=9;;;0;9 warning=0;0;;0;9 failing=0;;0;0;9";

// The order matters: the long output follows it, and a test below takes checks[5] for
// config_present. The details are what the report would show, but the summary values on the OK
// line come from LineRun, not from here.
std::vector<Check> healthy() {
  return {
      {"/status", CheckStatus::pass, "HTTP 200"},
      {"/health", CheckStatus::pass, "HTTP 200"},
      {"/contract", CheckStatus::pass, "HTTP 200"},
      {"/metrics", CheckStatus::pass, "HTTP 200"},
      {"version_consistency", CheckStatus::pass,
       "status=1.4.2, contract=2026.1, metrics_daemon=1.4.2, metrics_contract=2026.1"},
      {"config_present", CheckStatus::pass, "config_present=True"},
      {"api_key_present", CheckStatus::pass, "api_key_present=True"},
      {"safe_to_consume", CheckStatus::pass,
       "safe_to_consume=True, mode=strict, reason=all clocks agree"},
      {"secret_safe", CheckStatus::pass, "Doctor reports presence booleans only."},
  };
}

// Works on its own copy and replaces by name in place, so the order and the count of nine stay. A
// change whose name is not in the list is dropped silently, so a misspelt name leaves the healthy
// check standing.
std::vector<Check> with(std::vector<Check> checks, const std::vector<Check>& changed) {
  for (const Check& change : changed) {
    for (Check& c : checks) {
      if (c.name == change.name) {
        c = change;
      }
    }
  }
  return checks;
}

// libcurl's message for each probe, with the time each took; the line tells
// them once, without it.
const std::string kRefused = "Failed to connect to 127.0.0.1 port 9: Couldn't connect to server";

void no_probe_connected(Diagnosis& run) {
  for (size_t i = 0; i < run.probes.size(); ++i) {
    // This flag picks the wording: the same failed checks give "daemon unreachable" when no probe
    // connected, but "/status, /health, /contract, /metrics (Empty reply from server)" when the
    // probes did.
    run.probes[i].facts.connected = false;
    // Replaces the message LineRun took from the check. The four differ only in their 0 to 3 ms,
    // so they are told once only if the time is left out.
    run.probes[i].result.error = "Failed to connect to 127.0.0.1 port 9 after " +
                                 std::to_string(i) + " ms: Couldn't connect to server";
  }
}

void health_cut_after_three_seconds(Diagnosis& run) {
  // The run's time is capped here in the performance data: a run of 3.001 s prints time=3.000000s
  // with 3 as its maximum.
  run.deadline = 3;
  // Starts at 1 so that /status keeps its answer. The first probe cut, /health, is the one the
  // line names.
  for (size_t i = 1; i < run.probes.size(); ++i) {
    run.probes[i].result.error = "Deadline reached: the run's time ran out";
    run.probes[i].facts.cut_by_deadline = true;
    // The two after it never began: the run measured no time of theirs.
    if (i > 1) {
      // A total of 0 prints as U, the plugin format's value for unknown, while /health keeps its
      // 0.001 s because it did begin.
      run.probes[i].facts.timings.total = 0;
    }
  }
}

// Four FAIL, four WARN and one PASS, secret_safe, which no change touches: hence passing=1,
// warning=4 and failing=4 in the cases that use it.
const std::vector<Check> kAllFourFailAlike =
    with(healthy(), {{"/status", CheckStatus::fail, "HTTP None Empty reply from server"},
                     {"/health", CheckStatus::fail, "HTTP None Empty reply from server"},
                     {"/contract", CheckStatus::fail, "HTTP None Empty reply from server"},
                     {"/metrics", CheckStatus::fail, "HTTP None Empty reply from server"},
                     {"version_consistency", CheckStatus::warn, "status=None"},
                     {"config_present", CheckStatus::warn, "config_present=None"},
                     {"api_key_present", CheckStatus::warn, "api_key_present=None"},
                     {"safe_to_consume", CheckStatus::warn, "safe_to_consume=None"}});

// /status answered, then the deadline cut /health: the later probes and the
// checks of their answers fail for that.
const std::vector<Check> kCutAtHealth =
    with(kAllFourFailAlike, {{"/status", CheckStatus::pass, "HTTP 200"}});

// Expected lines are whole, newline included, so a change in the performance data breaks them too.
// In the deadline cases the line gives no counts, since the checks after the cut failed for want
// of time; /status and secret_safe still make passing=2. A timeout state of UNKNOWN also blanks
// the bounds on `warning` and `failing`. Once /status itself has failed, the state is CRITICAL,
// the bounds are back and passing falls to 1.
const std::vector<LineCase> kLineCases = {
    {"AllPass", healthy(), "http://127.0.0.1:9095", 0.0123456,
     "ZUN3 OK - 9/9 checks PASS at http://127.0.0.1:9095: status_version 1.4.2, "
     "contract_version 2026.1, mode strict | " +
         kPerfOk + " time=0.012346s;;;0\n"},
    {"OneWarns",
     with(healthy(), {{"safe_to_consume", CheckStatus::warn,
                       "safe_to_consume=False, mode=degraded, reason=clock drift"}}),
     "http://h:1", 1.5,
     "ZUN3 WARNING - safe_to_consume (safe_to_consume=False, mode=degraded, reason=clock drift) "
     "at http://h:1, 1/9 checks WARN | passing=8;;;0;9 warning=1;0;;0;9 "
     "failing=0;;0;0;9 time=1.500000s;;;0\n"},
    // A failed probe in its own words, without the report's "HTTP None".
    {"FailuresBeforeTheCounts",
     with(healthy(), {{"/health", CheckStatus::fail, "HTTP None HTTP Error 404: Not Found"},
                      {"/metrics", CheckStatus::fail, "HTTP None HTTP Error 500"},
                      {"version_consistency", CheckStatus::warn, "status=1.4.2, metrics=None"},
                      {"config_present", CheckStatus::warn, "config_present=None"}}),
     "http://h:1", 0,
     "ZUN3 CRITICAL - /health (HTTP Error 404: Not Found), /metrics (HTTP Error 500) at "
     "http://h:1, 2/9 checks FAIL, 2 WARN | passing=5;;;0;9 warning=2;0;;0;9 "
     "failing=2;;0;0;9 time=0.000000s;;;0\n"},
    {"AlikeFailuresToldOnce", kAllFourFailAlike, "http://h:1", 0,
     "ZUN3 CRITICAL - /status, /health, /contract, /metrics (Empty reply from server) at "
     "http://h:1, 4/9 checks FAIL, 4 WARN | passing=1;;;0;9 warning=4;0;;0;9 "
     "failing=4;;0;0;9 time=0.000000s;;;0\n"},
    // Only an elapsed time is left out: " after " followed by other words stays.
    {"TimesLeftOutOfAlikeFailures",
     with(healthy(),
          {{"/status", CheckStatus::fail,
            "HTTP None Operation timed out after 2001 milliseconds with 0 bytes received"},
           {"/health", CheckStatus::fail,
            "HTTP None Operation timed out after 13 milliseconds with 0 bytes received"},
           {"/contract", CheckStatus::fail, "HTTP None closed after 12 bytes, after 5 ms"},
           {"/metrics", CheckStatus::fail, "HTTP None closed after 12 bytes, after 6 ms"}}),
     "http://h:1", 0,
     "ZUN3 CRITICAL - /status, /health (Operation timed out with 0 bytes received), /contract, "
     "/metrics (closed after 12 bytes,) at http://h:1, 4/9 checks FAIL | passing=5;;;0;9 "
     "warning=0;0;;0;9 failing=4;;0;0;9 time=0.000000s;;;0\n"},
    {"UnreachableToldOnce",
     kAllFourFailAlike,
     "http://h:1",
     0,
     "ZUN3 CRITICAL - daemon unreachable: " + kRefused +
         " (all four endpoints) | passing=1;;;0;9 warning=4;0;;0;9 failing=4;;0;0;9 "
         "time=0.000000s;;;0\n",
     {},
     no_probe_connected},
    {"UnreachableInTwoWays",
     kAllFourFailAlike,
     "http://h:1",
     0,
     "ZUN3 CRITICAL - daemon unreachable: " + kRefused +
         " (/status, /health), Could not resolve host: h (/contract, /metrics) | "
         "passing=1;;;0;9 warning=4;0;;0;9 failing=4;;0;0;9 time=0.000000s;;;0\n",
     {},
     [](Diagnosis& run) {
       // Has to come first: it writes all four messages, and the next line then replaces those of
       // /contract and /metrics. In the other order every probe would read as refused.
       no_probe_connected(run);
       run.probes[2].result.error = run.probes[3].result.error = "Could not resolve host: h";
     }},
    {"DeadlineNamesTheProbeItCut",
     kCutAtHealth,
     "http://h:1",
     3.001,
     "ZUN3 CRITICAL - no complete answer from /health within 3 s at http://h:1 | "
     "passing=2;;;0;9 warning=4;0;;0;9 failing=3;;0;0;9 time=3.000000s;;;0;3 "
     "status_time=0.001000s;;;0 health_time=0.001000s;;;0 contract_time=U;;;0 "
     "metrics_time=U;;;0\n",
     {},
     health_cut_after_three_seconds},
    // What -t 3:UNKNOWN asks for; the time's thresholds do not count.
    {"DeadlineGivesTheTimeoutState", kCutAtHealth, "http://h:1", 3.001,
     "ZUN3 UNKNOWN - no complete answer from /health within 3 s at http://h:1 | "
     "passing=2;;;0;9 warning=4;;;0;9 failing=3;;;0;9 time=3.000000s;;;0;3 "
     "status_time=0.001000s;;;0 health_time=0.001000s;;;0 contract_time=U;;;0 "
     "metrics_time=U;;;0\n",
     timeout_state(PluginState::unknown), health_cut_after_three_seconds},
    // /status answered 500 before the cut: CRITICAL though -t says OK.
    {"FailureBeforeTheCutIsCritical",
     with(kCutAtHealth, {{"/status", CheckStatus::fail, "HTTP 500 HTTP Error 500"}}), "http://h:1",
     3.001,
     "ZUN3 CRITICAL - /status (HTTP Error 500) at http://h:1, no complete answer from /health "
     "within 3 s | passing=1;;;0;9 warning=4;0;;0;9 failing=4;;0;0;9 time=3.000000s;;;0;3 "
     "status_time=0.001000s;;;0 health_time=0.001000s;;;0 contract_time=U;;;0 "
     "metrics_time=U;;;0\n",
     timeout_state(PluginState::ok),
     [](Diagnosis& run) {
       // Leaves probe 0 alone, so the 500 from /status counts as a failure before the cut and is
       // named ahead of it.
       health_cut_after_three_seconds(run);
       run.probes[0].result.error = "HTTP Error 500";
     }},
    {"SlowCheckWarns", healthy(), "http://h:1", 1.5,
     "ZUN3 WARNING - took 1.500 s, over 1 s at http://h:1, 9/9 checks PASS | " + kPerfOk +
         " time=1.500000s;1;;0\n",
     seconds(1, {})},
    {"SlowCheckCriticalBeforeAWarningCheck",
     with(healthy(), {{"safe_to_consume", CheckStatus::warn, "mode=degraded"}}), "http://h:1", 2.5,
     "ZUN3 CRITICAL - took 2.500 s, over 2.25 s at http://h:1, safe_to_consume (mode=degraded), "
     "1/9 checks WARN | passing=8;;;0;9 warning=1;0;;0;9 failing=0;;0;0;9 "
     "time=2.500000s;0.5;2.25;0\n",
     seconds(0.5, 2.25)},
    {"HostileDetailIsMadeSafe",
     with(healthy(),
          {{"safe_to_consume", CheckStatus::warn, "reason=x\n| 'forged'=1;2\xe2\x80\xae\x1b[31m"}}),
     "http://h:1", 0,
     "ZUN3 WARNING - safe_to_consume (reason=x\\n\\x7c 'forged'=1\\x3b2\\u202e\\x1b[31m) at "
     "http://h:1, 1/9 checks WARN | passing=8;;;0;9 warning=1;0;;0;9 failing=0;;0;0;9 "
     "time=0.000000s;;;0\n"},
    {"LongDetailIsCut",
     with(healthy(), {{"/status", CheckStatus::fail, "HTTP None " + std::string(200, 'x')}}),
     "http://h:1", 0,
     "ZUN3 CRITICAL - /status (" + std::string(97, 'x') +
         "...) at http://h:1, 1/9 checks FAIL | passing=8;;;0;9 warning=0;0;;0;9 "
         "failing=1;;0;0;9 time=0.000000s;;;0\n"},
    {"UrlIsMadeSafe", healthy(), "http://h:1/a|b;c\n", 0,
     "ZUN3 OK - 9/9 checks PASS at http://h:1/a\\x7cb\\x3bc\\n: status_version 1.4.2, "
     "contract_version 2026.1, mode strict | " +
         kPerfOk + " time=0.000000s;;;0\n"},
    {"TimeThatIsNoDurationReadsZero", healthy(), "u", -1,
     "ZUN3 OK - 9/9 checks PASS at u: status_version 1.4.2, contract_version 2026.1, mode "
     "strict | " +
         kPerfOk + " time=0.000000s;;;0\n"},
};

// 2027-01-15 08:00 UTC; the dates below are whole days from it.
constexpr double kNow = 1'800'000'000;

// A run over plain http that ended at kNow after `seconds`, its four probes
// connected and taking a millisecond each, each failed one with the message its check
// shows, with the summary of a healthy daemon: versions 1.4.2 and 2026.1,
// mode strict.
struct LineRun {
  // The run's summary holds pointers to these three members. A test can therefore change a value
  // after construction and the line shows it, but a copied or moved LineRun would still point into
  // the old object.
  JsonValue status_version = JsonValue::make_string("1.4.2");
  JsonValue contract_version = JsonValue::make_string("2026.1");
  JsonValue mode = JsonValue::make_string("strict");
  Diagnosis run;

  // Takes the url and the checks by value and moves them into the run. With the default of 0
  // seconds the run starts and ends at kNow, so the certificate cases can count their days
  // straight from it.
  LineRun(std::string url, std::vector<Check> checks, double seconds = 0) {
    run.summary.status_version = &status_version;
    run.summary.contract_version = &contract_version;
    run.summary.mode = &mode;
    run.shown_url = std::move(url);
    // Must come before the loop over the probes, which reads the messages from run.checks;
    // `checks` itself is moved from after this line.
    run.checks = std::move(checks);
    run.took = std::chrono::duration<double>(seconds);
    // The start is worked back from a fixed end: a run of 9.5 s begins 9.5 s before kNow. The cast
    // is needed because a duration in double does not convert implicitly to the clock's integer
    // ticks.
    run.started_at = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)) -
                     std::chrono::duration_cast<std::chrono::system_clock::duration>(run.took);
    const char* endpoints[] = {"/status", "/health", "/contract", "/metrics"};
    for (size_t i = 0; i < run.probes.size(); ++i) {
      Probe& probe = run.probes[i];
      probe.endpoint = endpoints[i];
      probe.facts.connected = true;
      // Prints as 0.001000s in kProbeTimes, so the two have to change together.
      probe.facts.timings.total = 0.001;
      // A failed probe's check reads "HTTP None MESSAGE".
      for (const Check& check : run.checks) {
        // Matches by endpoint name, so a failed check with another name, such as
        // version_consistency, gives no probe an error.
        if (check.name == probe.endpoint && check.status == CheckStatus::fail) {
          // Position 5 is just past "HTTP ", so the space found is the one after the status. "HTTP
          // None Empty reply" has it at 9 and gives "Empty reply"; "HTTP 500 HTTP Error 500" has
          // it at 8 and gives "HTTP Error 500". Without a second space, npos + 1 wraps to 0 and
          // the whole detail is kept.
          probe.result.error = check.detail.text().substr(check.detail.text().find(' ', 5) + 1);
        }
      }
    }
  }
};

// Read only while a test runs, so it can stand below kLineCases, whose lines leave these times
// out.
const std::string kProbeTimes =
    "status_time=0.001000s;;;0 health_time=0.001000s;;;0 "
    "contract_time=0.001000s;;;0 metrics_time=0.001000s;;;0";

// What the plugin writes of `run`, judged once.
std::string output_of(const Diagnosis& run, const PluginThresholds& thresholds) {
  // Both calls get the same thresholds: the first judges by them, the second prints them as bounds
  // in the performance data.
  return plugin_output(plugin_state(run, thresholds), run, thresholds);
}

// Keeps the newline, so that size() of the result is where the long output begins. Output with no
// newline gives an empty string, as npos + 1 wraps to 0.
std::string first_line(const std::string& output) {
  return output.substr(0, output.find('\n') + 1);
}

class PluginLine : public testing::TestWithParam<LineCase> {};

TEST_P(PluginLine, SaysWhatMadeTheStateFirst) {
  const LineCase& c = GetParam();
  LineRun run(c.url, c.checks, c.seconds);
  // Calling an empty std::function throws, so cases without `probes` have to be skipped.
  if (c.probes) {
    c.probes(run.run);
  }
  std::string expected = c.line;
  // Deadline cases spell out their own probe times, because some are U; the others get the common
  // ones, inserted just before the final newline.
  if (expected.find(" status_time=") == std::string::npos) {
    expected.insert(expected.size() - 1, " " + kProbeTimes);
  }
  std::string output = output_of(run.run, c.thresholds);
  EXPECT_EQ(first_line(output), expected);
  // Only the performance data may hold ';', as its separator. Before " | " one from a URL or a
  // detail has to appear as \x3b.
  EXPECT_EQ(output.substr(0, output.find(" | ")).find(';'), std::string::npos) << output;
  // The same holds after the first line. substr throws if the expected line is longer than the
  // whole output, which googletest reports as a failure.
  EXPECT_EQ(output.substr(expected.size()).find(';'), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginLine, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return info.param.name; });

// After the line, each check as the report words it, made safe and bounded.
TEST(PluginLongOutput, IsOneLinePerCheck) {
  // The long detail is cut at 100 characters, escapes counted: the text up to the letters takes 31
  // once ';', the newline and '|' are escaped, 66 letters follow, then "...".
  std::vector<Check> checks =
      with(healthy(), {{"/health", CheckStatus::fail, "HTTP None HTTP Error 404: Not Found"},
                       {"safe_to_consume", CheckStatus::warn,
                        "reason=a;b\n| 'forged'=1 " + std::string(120, 'r')}});
  LineRun run("http://h:1", checks);
  std::string output = output_of(run.run, {});
  // Both groups fit on the first line, so nothing was left off it and the rest begins with the
  // checks.
  std::string rest = output.substr(first_line(output).size());
  // The long output keeps "HTTP None" on /health, which the first line drops.
  EXPECT_EQ(rest,
            "[PASS] /status: HTTP 200\n"
            "[FAIL] /health: HTTP None HTTP Error 404: Not Found\n"
            "[PASS] /contract: HTTP 200\n"
            "[PASS] /metrics: HTTP 200\n"
            "[PASS] version_consistency: status=1.4.2, contract=2026.1, metrics_daemon=1.4.2, "
            "metrics_contract=2026.1\n"
            "[PASS] config_present: config_present=True\n"
            "[PASS] api_key_present: api_key_present=True\n"
            "[WARN] safe_to_consume: reason=a\\x3bb\\n\\x7c 'forged'=1 " +
                std::string(66, 'r') +
                "...\n"
                "[PASS] secret_safe: Doctor reports presence booleans only.\n");
}

// Shared by the cases whose certificate gives no reason to alert: an OK line does not mention the
// certificate, and its days show only in the performance data.
const std::string kOk =
    "ZUN3 OK - 9/9 checks PASS at u: status_version 1.4.2, contract_version 2026.1, mode strict";

// The word for the state comes from the dates, the thresholds and `verify` together. `expired` and
// `not_yet_valid` are CRITICAL even with no thresholds or with days to spare, whereas `untrusted`
// changes nothing here. When the chain ends before the leaf, its days are compared with the
// bounds: 300 and 2 days against a warning of 14 give WARNING for "a certificate of its chain".
// Dates follow from kNow: 0.4 days are 9.6 hours, so 08:00 becomes 17:36.
const std::vector<CertificateCase> kCertificateCases = {
    {"FarOffWithoutThresholds",
     30,
     30,
     VerifyResult::ok,
     {},
     {},
     PluginState::ok,
     kOk,
     "certificate_days=30.0 chain_days=30.0"},
    // The -C days are lower bounds: "alert below 14", not "outside 0 to 14".
    {"FarOffWithThresholds", 200, 200, VerifyResult::ok, 14, 7, PluginState::ok, kOk,
     "certificate_days=200.0;14:;7: chain_days=200.0;14:;7:"},
    {"WithinWarning", 10, 10, VerifyResult::ok, 14, 7, PluginState::warning,
     "ZUN3 WARNING - certificate expires in 10.0 days (2027-01-25 08:00 UTC) at u, 9/9 checks "
     "PASS",
     "certificate_days=10.0;14:;7: chain_days=10.0;14:;7:"},
    // 7 is inside the range "7:".
    {"OnTheCriticalDayStillWarns", 7, 7, VerifyResult::ok, 14, 7, PluginState::warning,
     "ZUN3 WARNING - certificate expires in 7.0 days (2027-01-22 08:00 UTC) at u, 9/9 checks PASS",
     "certificate_days=7.0;14:;7: chain_days=7.0;14:;7:"},
    {"BelowTheCriticalDays", 6.5, 6.5, VerifyResult::ok, 14, 7, PluginState::critical,
     "ZUN3 CRITICAL - certificate expires in 6.5 days (2027-01-21 20:00 UTC) at u, 9/9 checks "
     "PASS",
     "certificate_days=6.5;14:;7: chain_days=6.5;14:;7:"},
    {"CriticalWithoutWarning",
     5,
     5,
     VerifyResult::ok,
     {},
     7,
     PluginState::critical,
     "ZUN3 CRITICAL - certificate expires in 5.0 days (2027-01-20 08:00 UTC) at u, 9/9 checks "
     "PASS",
     "certificate_days=5.0;;7: chain_days=5.0;;7:"},
    {"ExpiredWithoutThresholds",
     -1,
     -1,
     VerifyResult::expired,
     {},
     {},
     PluginState::critical,
     "ZUN3 CRITICAL - certificate expired 2027-01-14 08:00 UTC at u, 9/9 checks PASS",
     "certificate_days=-1.0 chain_days=-1.0"},
    // A CA the client holds has expired: the dates presented say nothing.
    {"VerifiedAsExpiredWithGoodDates",
     30,
     30,
     VerifyResult::expired,
     14,
     {},
     PluginState::critical,
     "ZUN3 CRITICAL - a certificate of its chain has expired at u, 9/9 checks PASS",
     "certificate_days=30.0;14: chain_days=30.0;14:"},
    {"IntermediateEndsFirst",
     300,
     2,
     VerifyResult::ok,
     14,
     {},
     PluginState::warning,
     "ZUN3 WARNING - a certificate of its chain expires in 2.0 days (2027-01-17 08:00 UTC) at u, "
     "9/9 checks PASS",
     "certificate_days=300.0;14: chain_days=2.0;14:"},
    {"IntermediateEnded",
     300,
     -1,
     VerifyResult::expired,
     {},
     {},
     PluginState::critical,
     "ZUN3 CRITICAL - a certificate of its chain expired 2027-01-14 08:00 UTC at u, 9/9 checks "
     "PASS",
     "certificate_days=300.0 chain_days=-1.0"},
    // The checks fail on an untrusted certificate; its dates alone are fine.
    {"UntrustedFarOff", 300, 300, VerifyResult::untrusted, 14, 7, PluginState::ok, kOk,
     "certificate_days=300.0;14:;7: chain_days=300.0;14:;7:"},
    // Valid from tomorrow: CRITICAL whatever the days.
    {"NotYetValid",
     366,
     366,
     VerifyResult::not_yet_valid,
     14,
     {},
     PluginState::critical,
     "ZUN3 CRITICAL - certificate not valid before 2027-01-16 08:00 UTC at u, 9/9 checks PASS",
     "certificate_days=366.0;14: chain_days=366.0;14:",
     1},
    {"FractionalThreshold",
     0.4,
     0.4,
     VerifyResult::ok,
     0.5,
     {},
     PluginState::warning,
     "ZUN3 WARNING - certificate expires in 0.4 days (2027-01-15 17:36 UTC) at u, 9/9 checks PASS",
     "certificate_days=0.4;0.5: chain_days=0.4;0.5:"},
};

class PluginCertificateLine : public testing::TestWithParam<CertificateCase> {};

TEST_P(PluginCertificateLine, FirstCertificateToEndJudgesTheState) {
  const CertificateCase& c = GetParam();
  LineRun run("u", healthy());
  // LineRun leaves the certificate empty, as for plain http; emplace fills it and returns a
  // reference into the run, so the lines below change the run itself.
  CertificateFacts& certificate = run.run.certificate.emplace();
  // Days become whole seconds: 6.5 days are 561600, which is 2027-01-21 20:00 UTC.
  certificate.not_after = static_cast<std::int64_t>(kNow + c.leaf_days * 86400);
  certificate.not_before = static_cast<std::int64_t>(kNow + c.starts_days * 86400);
  certificate.chain_earliest_not_after = static_cast<std::int64_t>(kNow + c.chain_days * 86400);
  certificate.verify = c.verify;
  PluginThresholds thresholds;
  thresholds.certificate = {c.warning_days, c.critical_days};
  // Compared apart from the text, so that a wrong judgement can be told from a wrong wording.
  EXPECT_EQ(plugin_state(run.run, thresholds).state, c.state);
  std::string line = first_line(output_of(run.run, thresholds));
  EXPECT_EQ(line.substr(0, line.find(" | ")), c.text);
  // The certificate's days come last, after the probe times, so the end of the line is enough to
  // check them.
  EXPECT_TRUE(line.ends_with(" " + c.days + "\n")) << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginCertificateLine, testing::ValuesIn(kCertificateCases),
                         [](const auto& info) { return info.param.name; });

// The checks alone would give WARNING. The certificate, with 3 days left against a critical bound
// of 7, gives CRITICAL and goes ahead of them, while the counts still show the one WARN.
TEST(PluginCertificateLine, TheWorseStateNamesTheWordAndLeads) {
  LineRun run("u", with(healthy(), {{"safe_to_consume", CheckStatus::warn, "mode=degraded"}}));
  CertificateFacts& certificate = run.run.certificate.emplace();
  // Leaf and chain end together, so the line says "certificate" and not "a certificate of its
  // chain".
  certificate.not_after = certificate.chain_earliest_not_after =
      static_cast<std::int64_t>(kNow + 3 * 86400);
  PluginThresholds thresholds;
  thresholds.certificate = {14, 7};
  EXPECT_EQ(plugin_state(run.run, thresholds).state, PluginState::critical);
  std::string line = output_of(run.run, thresholds);
  EXPECT_EQ(line.substr(0, line.find(" | ")),
            "ZUN3 CRITICAL - certificate expires in 3.0 days (2027-01-18 08:00 UTC) at u, "
            "safe_to_consume (mode=degraded), 1/9 checks WARN");
}

// Nine checks failing each in its own long words, a long URL, a certificate
// and the time past their thresholds: the text before " | " stays under
// Nagios' classic 255 bytes, what it leaves off is on lines of its own
// before the checks', and the whole output stays within the 4 KiB a monitor
// reads.
TEST(PluginOutput, WorstCaseStaysWithinWhatMonitorsRead) {
  std::vector<Check> checks = healthy();
  for (size_t i = 0; i < checks.size(); ++i) {
    // These names match no endpoint, so LineRun gives no probe an error and "HTTP None " stays in
    // the groups below.
    checks[i] = {std::string(60, static_cast<char>('a' + i)), CheckStatus::fail,
                 "HTTP None " + std::string(300, static_cast<char>('A' + i))};
  }
  LineRun run("http://h:1/" + std::string(300, 'p'), checks, 9.5);
  CertificateFacts& certificate = run.run.certificate.emplace();
  // Expired a day ago. With 9.5 s against 2 s and nine failures, all three parts are CRITICAL, so
  // they stand in their fixed order: certificate, time, checks.
  certificate.not_after = certificate.chain_earliest_not_after =
      static_cast<std::int64_t>(kNow - 86400);
  PluginThresholds thresholds;
  thresholds.response_time = {1, 2};
  thresholds.certificate = {14, 7};
  std::string output = output_of(run.run, thresholds);
  std::string line = first_line(output);
  std::string text = line.substr(0, line.find(" | "));
  EXPECT_LT(text.size(), 255u) << output;
  // No group of a check fits. The text is 221 characters as it stands, and one group with its
  // comma would add 145: 40 for the name, 100 for the detail and 5 for ", ", " (" and ")".
  EXPECT_EQ(text, "ZUN3 CRITICAL - certificate expired 2027-01-14 08:00 UTC at http://h:1/" +
                      std::string(106, 'p') + "..., took 9.500 s, over 2 s, 9/9 checks FAIL");
  EXPECT_LT(output.size(), 4096u) << output;
  // Each check's group on a line of its own, then the nine checks.
  std::istringstream rest(output.substr(line.size()));
  std::vector<std::string> lines;
  // getline drops each newline and adds no empty entry after the last one, so the count below is
  // exact.
  for (std::string l; std::getline(rest, l);) {
    lines.push_back(l);
  }
  // ASSERT, not EXPECT: the loop below reads up to lines[17] and would run past the end of a
  // shorter list.
  ASSERT_EQ(lines.size(), 18u) << output;
  for (size_t i = 0; i < 9; ++i) {
    // Names are cut to 40 characters, 37 and "...". The detail is cut to 100, of which "HTTP None
    // " takes 10, leaving 87 letters.
    EXPECT_EQ(lines[i], std::string(37, static_cast<char>('a' + i)) + "... (HTTP None " +
                            std::string(87, static_cast<char>('A' + i)) + "...)");
    EXPECT_TRUE(lines[9 + i].starts_with("[FAIL] " + std::string(37, static_cast<char>('a' + i))))
        << lines[9 + i];
  }
}

// Many failures: the line names as many as fit, the worst first, and the
// others follow it on lines of their own.
TEST(PluginOutput, FailuresPastTheLinesBoundGoToTheLongOutput) {
  std::vector<Check> checks;
  // Nine checks, check_a to check_i, each with 60 of its own capital letter: no two are alike, so
  // none are grouped, and 60 is under the bound for a detail.
  for (char c = 'a'; c < 'j'; ++c) {
    checks.push_back({"check_" + std::string(1, c), CheckStatus::fail,
                      std::string(60, static_cast<char>(c - 'a' + 'A'))});
  }
  // check_i is the last of the nine. It is not of the worst state, so it gets no group, neither on
  // the line nor below it, and shows only in the counts and in its own [WARN] line.
  checks[8].status = CheckStatus::warn;
  LineRun run("http://h:1", checks);
  std::string output = output_of(run.run, {});
  std::string group_a = "check_a (" + std::string(60, 'A') + ")";
  std::string group_b = "check_b (" + std::string(60, 'B') + ")";
  std::string line = first_line(output);
  // Two groups make a text of 197 characters. A third would add 72 and bring it to 269, past 255.
  // The URL and the counts keep their place behind the groups that fit.
  EXPECT_EQ(line.substr(0, line.find(" | ")), "ZUN3 CRITICAL - " + group_a + ", " + group_b +
                                                  " at http://h:1, 8/9 checks FAIL, 1 WARN");
  std::string long_output = output.substr(line.size());
  std::string left_off;
  // From check_c to check_h: the six failures that did not fit, in the order of the checks and
  // ahead of the first [FAIL] line.
  for (char c = 'c'; c < 'i'; ++c) {
    left_off += "check_" + std::string(1, c) + " (" +
                std::string(60, static_cast<char>(c - 'a' + 'A')) + ")\n";
  }
  EXPECT_TRUE(long_output.starts_with(left_off + "[FAIL] check_a: " + std::string(60, 'A') + "\n"))
      << output;
  // One first line, six groups left off and nine checks make 16.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 16) << output;
}

TEST(PluginLine, OkShowsAbsentAndHostileSummaryValuesSafely) {
  LineRun run("u", healthy());
  // Changing the member is enough, since the summary already points to it. The newline, the
  // right-to-left override U+202E and '|' each have to come out as a visible escape.
  run.status_version = JsonValue::make_string("1.4.2\n\xe2\x80\xae|x");
  run.mode = JsonValue::make_string(std::string(60, 'm'));
  // A null pointer stands for a value the daemon did not give and reads None.
  run.run.summary.contract_version = nullptr;
  std::string line = output_of(run.run, {});
  EXPECT_EQ(line.substr(0, line.find(" | ")),
            "ZUN3 OK - 9/9 checks PASS at u: status_version 1.4.2\\n\\u202e\\x7cx, "
            "contract_version None, mode " +
                std::string(37, 'm') + "...");
}

// On OK too: a long URL and long values leave the last values to lines of
// their own.
TEST(PluginLine, OkStaysWithinTheLinesBound) {
  // At 211 characters the URL is over its bound of 120, so it takes up nearly half of the line.
  LineRun run("http://h:1/" + std::string(200, 'p'), healthy());
  run.status_version = JsonValue::make_string(std::string(60, 's'));
  run.contract_version = JsonValue::make_string(std::string(60, 'c'));
  run.mode = JsonValue::make_string("strict");
  std::string output = output_of(run.run, {});
  std::string line = first_line(output);
  std::string text = line.substr(0, line.find(" | "));
  // The text is 206 characters. contract_version would add 59 and pass 255, so it goes below, and
  // mode follows it although ", mode strict" would reach only 219: once a value is left off, the
  // later ones are too, which keeps their order.
  EXPECT_EQ(text, "ZUN3 OK - 9/9 checks PASS at http://h:1/" + std::string(106, 'p') +
                      "...: status_version " + std::string(37, 's') + "...");
  EXPECT_TRUE(output.substr(line.size())
                  .starts_with("contract_version " + std::string(37, 'c') +
                               "...\nmode strict\n[PASS] /status: HTTP 200\n"))
      << output;
}

// The line words the verdict it is given and judges nothing again: each
// part's reason reaches it as the part says, though the run itself has no
// certificate, took no time and was cut by no deadline.
TEST(PluginLine, WordsThePartsItIsGiven) {
  LineRun run("u", healthy());
  // Starts from a true OK verdict, then changes parts of it by hand. The counts on the line still
  // come from the run's checks and stay 9/9 PASS.
  PluginVerdict verdict = plugin_state(run.run, {});
  // Set by hand as well: the word on the line is this state, so changing the parts alone would not
  // be enough.
  verdict.state = PluginState::warning;
  // The fourth value says that the chain ends first, the last two are the leaf's and the chain's
  // days. The text therefore takes 2 days, while the performance data shows both 300 and 2.
  verdict.certificate = {PluginState::warning,
                         true,
                         CertificateFinding::ends_soon,
                         true,
                         static_cast<std::int64_t>(kNow + 2 * 86400),
                         300,
                         2};
  // Took 1.5 s against a bound of 1 s. The thresholds passed to plugin_output are empty, so the
  // bound in the text can come only from here.
  verdict.time = {PluginState::warning, 1.5, 1};
  std::string line = first_line(plugin_output(verdict, run.run, {}));
  EXPECT_EQ(line.substr(0, line.find(" | ")),
            "ZUN3 WARNING - a certificate of its chain expires in 2.0 days (2027-01-17 08:00 UTC) "
            "at u, took 1.500 s, over 1 s, 9/9 checks PASS");
  EXPECT_TRUE(line.ends_with(" certificate_days=300.0 chain_days=2.0\n")) << line;

  // The wording follows the finding, not the clock: the date is still two days after kNow, yet the
  // line says "expired", and the state stays WARNING.
  verdict.certificate.finding = CertificateFinding::ended;
  verdict.certificate.chain_ends_first = false;
  verdict.time = {};
  // Points to config_present, which passes. The line names it as a reason all the same, because
  // the verdict lists it.
  verdict.checks.worst = {&run.run.checks[5]};
  verdict.checks.state = PluginState::warning;
  line = first_line(plugin_output(verdict, run.run, {}));
  EXPECT_EQ(line.substr(0, line.find(" | ")),
            "ZUN3 WARNING - certificate expired 2027-01-17 08:00 UTC at u, config_present "
            "(config_present=True), 9/9 checks PASS");

  // Once a deadline part names a probe, the cut is all the text says: the certificate and the
  // check set above are still in the verdict but do not appear, and neither do the counts.
  verdict.deadline = {PluginState::unknown, &run.run.probes[2], 7, {}};
  verdict.state = PluginState::unknown;
  line = first_line(plugin_output(verdict, run.run, {}));
  EXPECT_EQ(line.substr(0, line.find(" | ")),
            "ZUN3 UNKNOWN - no complete answer from /contract within 7 s at u");
}

// For a message with no run behind it: no performance data and no long output, just the message
// with its newline and '|' escaped and one newline at the end. Quotes stay as they are.
TEST(PluginUnknownLine, IsOneSafeLine) {
  EXPECT_EQ(plugin_unknown_line("invalid timeout: 'a\nb|c'"),
            "ZUN3 UNKNOWN - invalid timeout: 'a\\nb\\x7cc'\n");
}

}  // namespace
}  // namespace zun3
