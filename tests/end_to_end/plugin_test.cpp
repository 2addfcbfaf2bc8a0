// The plugin binary, check_zun3, against the fake daemon's scenarios over
// loopback: the status line's grammar, its text, the performance data, the
// long output and the exit status; the -t bound on the whole check, the
// response-time and certificate thresholds, --ca-cert, the performance data
// as Monitoring::Plugin reads it; usage errors and a failed write give 3.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/response.h"
#include "support/certificates.h"
#include "support/daemon_answers.h"
#include "support/fake_daemon_child.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/raw_server.h"
#include "support/temp_dir.h"
#include "support/text_match.h"
#include "support/tls_server.h"

namespace zun3::e2e {
namespace {

// The exit status and the performance data's counts of checks.
struct Verdict {
  int exit_code, passing, warning, failing;
};

struct ScenarioCase {
  std::string name;
  std::string scenario;  // "" when nothing listens
  std::vector<std::string> daemon_args;
  std::vector<std::string> plugin_args;  // -u {url} comes first
  Verdict verdict;
  std::string text;  // the line before " | ", a glob with {url} filled in
};

struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;  // after "ZUN3 UNKNOWN - "
};

void PrintTo(const ScenarioCase& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kHealthyText =
    "ZUN3 OK - 9/9 checks PASS at {url}: status_version 1.4.2, contract_version 2026.1, "
    "mode strict";
const std::string kAllFourAlike =
    "ZUN3 CRITICAL - /status, /health, /contract, /metrics (*) at {url}, 4/9 checks FAIL, "
    "4 WARN";

const std::vector<ScenarioCase> kScenarios = {
    {"Healthy", "healthy", {}, {}, {0, 9, 0, 0}, kHealthyText},
    {"Chunked", "chunked", {}, {}, {0, 9, 0, 0}, kHealthyText},
    {"Trickle", "trickle", {"--pause", "0.01"}, {"-t", "30"}, {0, 9, 0, 0}, kHealthyText},
    {"BigMetrics", "big-metrics", {"--metrics-bytes", "200000"}, {}, {0, 9, 0, 0}, kHealthyText},
    {"BigStatus", "big-status", {"--status-bytes", "200000"}, {}, {0, 9, 0, 0}, kHealthyText},
    {"UnsafeContract",
     "unsafe-contract",
     {},
     {},
     {1, 8, 1, 0},
     "ZUN3 WARNING - safe_to_consume (safe_to_consume=False, mode=degraded, reason=clock drift "
     "above threshold) at {url}, 1/9 checks WARN"},
    {"MissingConfig",
     "missing-config",
     {},
     {},
     {1, 7, 2, 0},
     "ZUN3 WARNING - config_present (config_present=False), api_key_present "
     "(api_key_present=None) at {url}, 2/9 checks WARN"},
    {"VersionMismatch",
     "version-mismatch",
     {},
     {},
     {2, 8, 0, 1},
     "ZUN3 CRITICAL - version_consistency (status=1.5.0, contract=2026.1, "
     "metrics_daemon=1.4.2, metrics_contract=2026.1) at {url}, 1/9 checks FAIL"},
    {"EndpointErrors",
     "endpoint-errors",
     {},
     {},
     {2, 6, 1, 2},
     "ZUN3 CRITICAL - /health (HTTP Error 404: Not Found), /metrics (HTTP Error 500: Internal "
     "Server Error) at {url}, 2/9 checks FAIL, 1 WARN"},
    {"InvalidJson",
     "invalid-json",
     {},
     {},
     {2, 7, 1, 1},
     "ZUN3 CRITICAL - /status (*) at {url}, 1/9 checks FAIL, 1 WARN"},
    {"EmptyJson",
     "empty-json",
     {},
     {},
     {2, 2, 4, 3},
     "ZUN3 CRITICAL - /status, /health, /contract (*) at {url}, 3/9 checks FAIL, 4 WARN"},
    // The -t bound runs out on the first probe; the rest follows from it.
    {"Hang",
     "hang",
     {},
     {"-t", "0.3"},
     {2, 1, 4, 4},
     "ZUN3 CRITICAL - no complete answer from /status within 0.3 s at {url}"},
    {"Close", "close", {}, {}, {2, 1, 4, 4}, kAllFourAlike},
    {"Stall",
     "stall",
     {},
     {"-t", "0.3"},
     {2, 1, 4, 4},
     "ZUN3 CRITICAL - no complete answer from /status within 0.3 s at {url}"},
    // One failure told once, and no connection means no daemon.
    {"NoDaemon",
     "",
     {},
     {},
     {2, 1, 4, 4},
     "ZUN3 CRITICAL - daemon unreachable: Failed to connect to 127.0.0.1 port *: Couldn't "
     "connect to server (all four endpoints)"},
};

// The grammar of every status line, the counts of the performance data with
// the thresholds of the warnings' and the failures' counts (those of a run
// that no -t cut, or that a -t cut CRITICAL, by default), and the long
// output: nine lines, one per check.
std::regex output_pattern(const std::string& warning_bounds = "0;",
                          const std::string& failing_bounds = ";0") {
  return std::regex(
      "(ZUN3 (OK|WARNING|CRITICAL|UNKNOWN) - [^|\n]*) \\| passing=(\\d);;;0;9 "
      "warning=(\\d);" +
      warning_bounds + ";0;9 failing=(\\d);" + failing_bounds +
      ";0;9 time=\\d+\\.\\d{6}s;[0-9.]*;[0-9.]*;0(?:;[0-9.]+)?"
      "( (status|health|contract|metrics)_time=(?:\\d+\\.\\d{6}s|U);;;0){4}"
      "( (certificate|chain)_days=-?\\d+\\.\\d[0-9.:;]*){0,2}\n"
      "((\\[(PASS|WARN|FAIL)\\] [^\n]*\n){9})");
}

const std::regex kOutput = output_pattern();

const char* const kStates[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// The checks of the long output, in order, by name.
const std::vector<std::string> kCheckNames = {
    "/status",        "/health",         "/contract",       "/metrics",   "version_consistency",
    "config_present", "api_key_present", "safe_to_consume", "secret_safe"};

// What a monitor would rewrite or misread is on no line: Nagios shows ';' as
// ':', and the performance data alone has its ';' separators.
void expect_no_semicolon_outside_performance_data(const std::string& out) {
  size_t bar = out.find(" | ");
  size_t line_end = out.find('\n');
  EXPECT_EQ(out.substr(0, bar).find(';'), std::string::npos) << out;
  EXPECT_EQ(out.substr(line_end).find(';'), std::string::npos) << out;
}

// The long output's check names, in order.
std::vector<std::string> long_output_names(const std::string& long_output) {
  std::vector<std::string> names;
  std::istringstream lines(long_output);
  for (std::string line; std::getline(lines, line);) {
    size_t open = line.find("] ");
    names.push_back(line.substr(open + 2, line.find(": ") - open - 2));
  }
  return names;
}

std::string fill_url(std::string text, const std::string& url) {
  for (size_t at; (at = text.find("{url}")) != std::string::npos;) {
    text.replace(at, 5, url);
  }
  return text;
}

class PluginScenario : public testing::TestWithParam<ScenarioCase> {};

TEST_P(PluginScenario, PrintsTheStatusLineAndALinePerCheckAndExitsWithItsState) {
  const ScenarioCase& c = GetParam();
  std::string url;
  std::unique_ptr<FakeDaemon> daemon;
  const RefusingPort refusing;
  if (c.scenario.empty()) {
    url = refusing.url();
  } else {
    daemon = std::make_unique<FakeDaemon>(c.scenario, c.daemon_args);
    ASSERT_TRUE(daemon->ok());
    url = daemon->url();
  }
  std::vector<std::string> args = {"-u", url};
  args.insert(args.end(), c.plugin_args.begin(), c.plugin_args.end());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", args, 60);

  EXPECT_EQ(run.exit_code, c.verdict.exit_code) << run.out;
  EXPECT_EQ(run.err, "");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(run.out, m, kOutput)) << run.out;
  EXPECT_EQ(m[2].str(), kStates[c.verdict.exit_code]);
  EXPECT_TRUE(glob_match(fill_url(c.text, url), m[1].str())) << m[1].str();
  EXPECT_EQ(std::stoi(m[3].str()), c.verdict.passing);
  EXPECT_EQ(std::stoi(m[4].str()), c.verdict.warning);
  EXPECT_EQ(std::stoi(m[5].str()), c.verdict.failing);
  EXPECT_EQ(long_output_names(m[10].str()), kCheckNames);
  expect_no_semicolon_outside_performance_data(run.out);
  EXPECT_TRUE(is_utf8(run.out));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PluginScenario, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return info.param.name; });

// The long output is the report's checks, word for word.
TEST(Plugin, LongOutputIsTheReportsChecks) {
  for (const char* scenario : {"version-mismatch", "endpoint-errors", "missing-config"}) {
    FakeDaemon daemon(scenario);
    ASSERT_TRUE(daemon.ok());
    RunResult plugin = run_program(PLUGIN_BIN, "check_zun3", {"-u", daemon.url()}, 60);
    RunResult doctor = run_doctor({"--base-url", daemon.url()});
    std::string report_checks;
    std::istringstream lines(doctor.out.substr(doctor.out.find("Checks\n") + 7));
    for (std::string line; std::getline(lines, line);) {
      report_checks += line.substr(2) + "\n";
    }
    EXPECT_EQ(plugin.out.substr(plugin.out.find('\n') + 1), report_checks) << scenario;
  }
}

// A daemon that sends 8 bytes a second would take minutes: -t bounds the
// whole check, start to line written, and the line names the probe it cut.
struct DeadlineCase {
  std::string name;
  std::vector<std::string> timeout;
  double bound;
  int exit_code;
  std::string text;  // before " | ", {url} filled in
  std::string max;   // the time's maximum in the performance data
  // The thresholds of the warnings' and the failures' counts: none worse
  // than the state.
  std::string warning_bounds, failing_bounds;
};

void PrintTo(const DeadlineCase& c, std::ostream* os) {
  *os << c.name;
}

const DeadlineCase kDeadlineCases[] = {
    {"TrickleCritical",
     {"-t", "3"},
     3,
     2,
     "ZUN3 CRITICAL - no complete answer from /status within 3 s at {url}",
     "3",
     "0;",
     ";0"},
    {"TrickleUnknown",
     {"-t", "3:UNKNOWN"},
     3,
     3,
     "ZUN3 UNKNOWN - no complete answer from /status within 3 s at {url}",
     "3",
     ";",
     ";"},
    {"TrickleFractionOk",
     {"--timeout=2.5:ok"},
     2.5,
     0,
     "ZUN3 OK - no complete answer from /status within 2.5 s at {url}",
     "2.5",
     ";",
     ";"},
    {"TrickleWarning",
     {"-t", "2:WARNING"},
     2,
     1,
     "ZUN3 WARNING - no complete answer from /status within 2 s at {url}",
     "2",
     "0;",
     "0;"},
};

class PluginDeadline : public testing::TestWithParam<DeadlineCase> {};

TEST_P(PluginDeadline, EndsWithinTheBoundPlusASecond) {
  const DeadlineCase& c = GetParam();
  FakeDaemon daemon("trickle", {"--pause", "1"});
  ASSERT_TRUE(daemon.ok());
  std::vector<std::string> args = {"-u", daemon.url()};
  args.insert(args.end(), c.timeout.begin(), c.timeout.end());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", args, 60);

  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  EXPECT_GE(run.seconds, c.bound - 0.05) << run.out;
  EXPECT_LE(run.seconds, c.bound + 1) << run.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(run.out, m, output_pattern(c.warning_bounds, c.failing_bounds)))
      << run.out;
  EXPECT_EQ(m[1].str(), fill_url(c.text, daemon.url()));
  EXPECT_EQ(std::stoi(m[5].str()), 4) << "every probe fails: " << run.out;
  // The bound is the time's maximum, and the time of a run it cut; the
  // probes after the cut never began, so the run has no time of theirs.
  EXPECT_TRUE(std::regex_search(
      run.out, std::regex(" time=" + std::to_string(c.bound) + "s;;;0;" + c.max +
                          " status_time=\\d+\\.\\d{6}s;;;0 health_time=U;;;0 contract_time=U;;;0 "
                          "metrics_time=U;;;0\n")))
      << run.out;
  expect_no_semicolon_outside_performance_data(run.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginDeadline, testing::ValuesIn(kDeadlineCases),
                         [](const auto& info) { return info.param.name; });

// /status answers 500, then /health hangs until the -t bound cuts it: the
// failure had happened before the cut, so the state is CRITICAL whatever -t
// names, and the line names it.
struct CutAfterFailureCase {
  std::string name;
  std::string timeout;
  std::string text;  // before " | ", {url} filled in
};

void PrintTo(const CutAfterFailureCase& c, std::ostream* os) {
  *os << c.name;
}

const CutAfterFailureCase kCutAfterFailureCases[] = {
    {"TimeoutOk", "2:OK",
     "ZUN3 CRITICAL - /status (HTTP Error 500: Internal Server Error) at {url}, no complete "
     "answer from /health within 2 s"},
    {"TimeoutUnknown", "2:UNKNOWN",
     "ZUN3 CRITICAL - /status (HTTP Error 500: Internal Server Error) at {url}, no complete "
     "answer from /health within 2 s"},
    {"TimeoutCritical", "2",
     "ZUN3 CRITICAL - no complete answer from /health within 2 s at {url}, /status (HTTP Error "
     "500: Internal Server Error)"},
};

class PluginCutAfterFailure : public testing::TestWithParam<CutAfterFailureCase> {};

TEST_P(PluginCutAfterFailure, IsCriticalWhateverTheTimeoutState) {
  const CutAfterFailureCase& c = GetParam();
  std::map<std::string, RawReply> replies =
      every_endpoint([](std::string_view type, std::string_view body) {
        return RawReply{{{0, http_response(body, type)}}};
      });
  replies["/status"] = RawReply{{{0, fake::response_with_length(500, fake::kJsonType, "{}")}}};
  replies["/health"] = RawReply{{}, RawEnd::hold};
  RawServer server(replies);
  ASSERT_TRUE(server.ok());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", {"-u", server.url(), "-t", c.timeout}, 60);

  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_LE(run.seconds, 3) << run.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(run.out, m, kOutput)) << run.out;
  EXPECT_EQ(m[1].str(), fill_url(c.text, server.url()));
  EXPECT_NE(run.out.find("\n[FAIL] /status: HTTP None HTTP Error 500: Internal Server Error\n"),
            std::string::npos)
      << run.out;
  expect_no_semicolon_outside_performance_data(run.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginCutAfterFailure, testing::ValuesIn(kCutAfterFailureCases),
                         [](const auto& info) { return info.param.name; });

// A bound too large for the clock is no bound: a healthy daemon is OK, and
// the time has no maximum.
struct HugeBoundCase {
  std::string name;
  std::string seconds;
};

void PrintTo(const HugeBoundCase& c, std::ostream* os) {
  *os << c.name;
}

const HugeBoundCase kHugeBoundCases[] = {
    {"TenBillionSeconds", "1e10"},     {"JustPastTheClock", "9.3e9"}, {"TenToThe300", "1e300"},
    {"NearTheLargestDouble", "1e308"}, {"Infinity", "inf"},
};

class PluginHugeBound : public testing::TestWithParam<HugeBoundCase> {};

TEST_P(PluginHugeBound, IsNoBound) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  RunResult run =
      run_program(PLUGIN_BIN, "check_zun3", {"-u", daemon.url(), "-t", GetParam().seconds}, 60);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(run.out, m, kOutput)) << run.out;
  EXPECT_EQ(m[1].str(), fill_url(kHealthyText, daemon.url()));
  EXPECT_TRUE(std::regex_search(run.out, std::regex(" time=\\d+\\.\\d{6}s;;;0 status_time=")))
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginHugeBound, testing::ValuesIn(kHugeBoundCases),
                         [](const auto& info) { return info.param.name; });

// The largest bound the clock holds is one: the time's maximum.
TEST(Plugin, ALargeBoundTheClockHoldsIsTheTimesMaximum) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", {"-u", daemon.url(), "-t", "9e9"}, 60);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(" time=\\d+\\.\\d{6}s;;;0;9000000000 ")))
      << run.out;
}

// -w and -c: seconds the whole check may take, against a daemon that waits
// before each of its four answers.
struct ResponseTimeCase {
  std::string name;
  std::vector<std::string> thresholds;
  int exit_code;
  std::string text;  // a glob of the text before " | "
  std::string time;  // a regex of the time's performance datum
};

void PrintTo(const ResponseTimeCase& c, std::ostream* os) {
  *os << c.name;
}

const ResponseTimeCase kResponseTimeCases[] = {
    {"WithinBoth", {"-w", "30", "-c", "40"}, 0, kHealthyText, R"(time=\d\.\d{6}s;30;40;0;10)"},
    {"OverTheWarning",
     {"-w", "0.5", "-c", "40"},
     1,
     "ZUN3 WARNING - took * s, over 0.5 s at {url}, 9/9 checks PASS",
     R"(time=\d\.\d{6}s;0.5;40;0;10)"},
    {"OverTheCritical",
     {"--warning=0.25", "--critical=0.5"},
     2,
     "ZUN3 CRITICAL - took * s, over 0.5 s at {url}, 9/9 checks PASS",
     R"(time=\d\.\d{6}s;0.25;0.5;0;10)"},
};

class PluginResponseTime : public testing::TestWithParam<ResponseTimeCase> {};

TEST_P(PluginResponseTime, JudgesTheWholeChecksTime) {
  const ResponseTimeCase& c = GetParam();
  RawServer server(every_endpoint([](std::string_view type, std::string_view body) {
    return RawReply{{{0.2, http_response(body, type)}}};
  }));
  ASSERT_TRUE(server.ok());
  std::vector<std::string> args = {"-u", server.url()};
  args.insert(args.end(), c.thresholds.begin(), c.thresholds.end());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", args, 60);

  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(run.out, m, kOutput)) << run.out;
  EXPECT_TRUE(glob_match(fill_url(c.text, server.url()), m[1].str())) << m[1].str();
  EXPECT_TRUE(std::regex_search(run.out, std::regex(" " + c.time + " "))) << run.out;
  expect_no_semicolon_outside_performance_data(run.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginResponseTime, testing::ValuesIn(kResponseTimeCases),
                         [](const auto& info) { return info.param.name; });

// Text from the daemon that would break the line or forge performance data
// stands on it escaped, and a password in the URL does not show.
TEST(Plugin, DaemonTextIsMadeSafeAndThePasswordHidden) {
  TempDir dir;
  std::string contract = fake::response_with_length(
      200, fake::kJsonType,
      R"({"version": "2026.1", "safe_to_consume": false, "mode": "x\r\n\u001b[2J|'forged'=1;2", )"
      R"("reason": "\u202eevil\u2028next\ud800\u0007"})");
  FakeDaemon daemon("healthy", {"--route", "/contract=" + dir.write("contract.http", contract)});
  ASSERT_TRUE(daemon.ok());
  std::string with_password = "http://watcher:s3cret@127.0.0.1:" + std::to_string(daemon.port());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", {"--url", with_password}, 60);

  EXPECT_EQ(run.exit_code, 1) << run.out;
  std::string line = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(line,
            "ZUN3 WARNING - safe_to_consume (safe_to_consume=False, "
            "mode=x\\r\\n\\x1b[2J\\x7c'forged'=1\\x3b2, "
            "reason=\\u202eevil\\u2028next\\ud800\\x07) at http://watcher:***@127.0.0.1:" +
                std::to_string(daemon.port()) +
                ", 1/9 checks WARN | passing=8;;;0;9 warning=1;0;;0;9 failing=0;;0;0;9 " +
                line.substr(line.find(" time=") + 1));
  EXPECT_TRUE(has_line(run.out,
                       "[WARN] safe_to_consume: safe_to_consume=False, "
                       "mode=x\\r\\n\\x1b[2J\\x7c'forged'=1\\x3b2, "
                       "reason=\\u202eevil\\u2028next\\ud800\\x07"))
      << run.out;
  EXPECT_EQ(run.out.find("s3cret"), std::string::npos);
}

const std::vector<UsageCase> kUsageErrors = {
    {"UnknownOption", {"-x"}, "unrecognized arguments: -x"},
    {"UnknownLongOption",
     {"--base-url", "http://h"},
     "unrecognized or ambiguous option: --base-url"},
    {"MissingValue", {"-u"}, "argument -u: expected one argument"},
    {"BadNumber", {"-t", "soon"}, "argument -t: invalid float value: 'soon'"},
    {"ZeroTimeout",
     {"--timeout=0"},
     "argument --timeout: the timeout must be more than zero seconds: '0'"},
    {"Positional", {"http://u:pw@h"}, "unrecognized arguments: http://u:***@h"},
    {"TimeoutState",
     {"-t", "3:LATER"},
     "argument -t: the state after ':' must be OK, WARNING, CRITICAL or UNKNOWN: '3:LATER'"},
    {"CertificateDays", {"-C", "14,x"}, "argument -C: invalid float value: '14,x'"},
};

const std::string kUsage =
    "Usage: check_zun3 [-u URL] [-t SECONDS[:STATE]] [-w SECONDS] [-c SECONDS] [-C WARN[,CRIT]] "
    "[--ca-cert FILE]";

class PluginUsageError : public testing::TestWithParam<UsageCase> {};

TEST_P(PluginUsageError, IsUnknownWithAUsageLineAndProbesNothing) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  std::vector<std::string> args = {"-u", daemon.url()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", args, 60);

  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "ZUN3 UNKNOWN - " + GetParam().message + "\n" + kUsage + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(daemon.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginUsageError, testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return info.param.name; });

TEST(Plugin, HelpAndVersionExitZero) {
  RunResult help = run_program(PLUGIN_BIN, "check_zun3", {"--help"}, 60);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(has_line(help.out, kUsage)) << help.out;
  RunResult version = run_program(PLUGIN_BIN, "check_zun3", {"-V"}, 60);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(matches_shape(version.out, "check_zun3 (zun3-doctor) 9.9.9\n")) << version.out;
}

// A bundle that cannot be read would fail every https check for a cause
// that is not the daemon's: UNKNOWN, before anything is probed.
TEST(Plugin, UnreadableCaCertIsUnknown) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  const std::string folder = dir.path().string();
  const std::pair<std::string, std::string> kUnreadable[] = {
      {folder + "/none.pem", "No such file or directory"},
      {folder, "not a regular file"},
  };
  for (const auto& [file, why] : kUnreadable) {
    RunResult run =
        run_program(PLUGIN_BIN, "check_zun3", {"-u", daemon.url(), "--ca-cert", file}, 60);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.out, "ZUN3 UNKNOWN - cannot read the --ca-cert file " + file + ": " + why + "\n");
  }
  EXPECT_TRUE(daemon.requests().empty());
}

// A line that cannot be written is an internal error: UNKNOWN, said on
// standard error.
TEST(Plugin, UnwritableOutputIsUnknown) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  RunResult run = run_program(
      "/bin/sh", "sh", {"-c", "exec \"$0\" -u \"$1\" >/dev/full", PLUGIN_BIN, daemon.url()}, 60);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(glob_match("check_zun3: cannot write to standard output: *\n", run.err)) << run.err;
}

// Over https, against `openssl s_server` presenting a certificate made for
// the case, the test's root trusted (through SSL_CERT_FILE, or --ca-cert in
// place of it): the first presented certificate to end joins the checks'
// state, and its days left are in the performance data whatever the verdict.
struct CertificatePluginCase {
  const char* name;
  const char* presents;
  const char* chain;  // sent after it; "" none
  std::vector<std::string> thresholds;
  int exit_status;
  std::string line;              // regex of the text before the performance data
  std::string days;              // regex of the last two performance data
  const char* trusted = "root";  // by SSL_CERT_FILE
  const char* ca_cert = "";      // by --ca-cert; "" none
};

const std::string kAt = R"( at https://127\.0\.0\.1:\d+)";
const std::string kDate = R"(\d{4}-\d\d-\d\d \d\d:\d\d UTC)";
const std::string kPass = kAt + ", 9/9 checks PASS";
const std::string kFourAlike =
    R"(/status, /health, /contract, /metrics \(SSL certificate problem: )";
const std::string kFourFail = ", 4/9 checks FAIL, 4 WARN";
const std::string kOkLine = "ZUN3 OK - 9/9 checks PASS" + kAt + ": status_version 1.4.2, .*";

const CertificatePluginCase kCertificatePluginCases[] = {
    {"Year",
     "year",
     "",
     {"-C", "30,7"},
     0,
     kOkLine,
     R"(certificate_days=36\d\.\d;30:;7: chain_days=36\d\.\d;30:;7:)"},
    {"ThreeDaysWarns",
     "three-days",
     "",
     {"-C", "14"},
     1,
     R"(ZUN3 WARNING - certificate expires in [23]\.\d days \()" + kDate + R"(\))" + kPass,
     R"(certificate_days=[23]\.\d;14: chain_days=[23]\.\d;14:)"},
    {"ThreeDaysCritical",
     "three-days",
     "",
     {"-C", "14,7"},
     2,
     R"(ZUN3 CRITICAL - certificate expires in [23]\.\d days \()" + kDate + R"(\))" + kPass,
     R"(certificate_days=[23]\.\d;14:;7: chain_days=[23]\.\d;14:;7:)"},
    {"ThreeDaysNoThreshold",
     "three-days",
     "",
     {},
     0,
     kOkLine,
     R"(certificate_days=[23]\.\d chain_days=[23]\.\d)"},
    // The cause first, the four probes' one failure told once.
    {"ExpiredYesterday",
     "expired",
     "",
     {},
     2,
     "ZUN3 CRITICAL - certificate expired " + kDate + kAt + ", " + kFourAlike +
         R"(certificate has expired\))" + kFourFail,
     R"(certificate_days=-[01]\.\d chain_days=-[01]\.\d)"},
    // Valid from tomorrow for a year: CRITICAL whatever the days.
    {"NotYetValid",
     "not-yet-valid",
     "",
     {"-C", "14"},
     2,
     "ZUN3 CRITICAL - certificate not valid before " + kDate + kAt + ", " + kFourAlike +
         R"(certificate is not yet valid\))" + kFourFail,
     R"(certificate_days=36[56]\.\d;14: chain_days=36[56]\.\d;14:)"},
    {"Untrusted",
     "stranger",
     "",
     {"-C", "14"},
     2,
     "ZUN3 CRITICAL - " + kFourAlike + R"(unable to get local issuer certificate\))" + kAt +
         kFourFail,
     R"(certificate_days=36\d\.\d;14: chain_days=36\d\.\d;14:)"},
    // The leaf has a year, the intermediate sent with it a day.
    {"IntermediateEndsFirst",
     "under-intermediate",
     "intermediate",
     {"-C", "14,7"},
     2,
     R"(ZUN3 CRITICAL - a certificate of its chain expires in [01]\.\d days \()" + kDate + R"(\))" +
         kPass,
     R"(certificate_days=36\d\.\d;14:;7: chain_days=[01]\.\d;14:;7:)"},
    {"IntermediateEndsFirstNoThreshold",
     "under-intermediate",
     "intermediate",
     {},
     0,
     kOkLine,
     R"(certificate_days=36\d\.\d chain_days=[01]\.\d)"},
    // --ca-cert trusts its bundle in place of the others.
    {"CaCertTrusted",
     "year",
     "",
     {},
     0,
     kOkLine,
     R"(certificate_days=36\d\.\d chain_days=36\d\.\d)",
     "stranger-root",
     "root"},
    {"CaCertInPlaceOfTheEnvironments",
     "year",
     "",
     {},
     2,
     "ZUN3 CRITICAL - " + kFourAlike + R"(unable to get local issuer certificate\))" + kAt +
         kFourFail,
     R"(certificate_days=36\d\.\d chain_days=36\d\.\d)",
     "root",
     "stranger-root"},
};

void PrintTo(const CertificatePluginCase& c, std::ostream* os) {
  *os << c.name;
}

class PluginCertificate : public testing::TestWithParam<CertificatePluginCase> {};

TEST_P(PluginCertificate, CertificateJoinsTheState) {
  const CertificatePluginCase& c = GetParam();
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(made.make_all(daemon_certificates()));
  TlsServer server(healthy_files(), made.identity(c.presents, c.chain));
  ASSERT_TRUE(server.ok());
  std::vector<std::string> command = {PLUGIN_BIN, "-u", server.url()};
  command.insert(command.end(), c.thresholds.begin(), c.thresholds.end());
  if (*c.ca_cert) {
    command.insert(command.end(), {"--ca-cert", made.pem(c.ca_cert)});
  }
  RunResult run = run_trusting({"SSL_CERT_FILE=" + made.pem(c.trusted)}, command);
  EXPECT_EQ(run.exit_code, c.exit_status) << run.out;
  size_t bar = run.out.find(" | ");
  ASSERT_NE(bar, std::string::npos) << run.out;
  EXPECT_TRUE(std::regex_match(run.out.substr(0, bar), std::regex(c.line))) << run.out;
  std::string line = run.out.substr(0, run.out.find('\n'));
  EXPECT_TRUE(std::regex_search(line, std::regex(" " + c.days + "$"))) << run.out;
  EXPECT_TRUE(std::regex_search(line, std::regex(" contract_time=\\d+\\.\\d{6}s;;;0 "))) << run.out;
  EXPECT_TRUE(std::regex_match(run.out, kOutput)) << run.out;
  expect_no_semicolon_outside_performance_data(run.out);
}

INSTANTIATE_TEST_SUITE_P(Https, PluginCertificate, testing::ValuesIn(kCertificatePluginCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The certificate the plugin shows after a redirect of /status to another
// server: none for a plain-http daemon sent to an expired certificate on
// another port; the daemon's own (a year) for an https daemon sent to
// another host whose certificate has three days and names 127.0.0.1 only.
struct RedirectCase {
  const char* name;
  bool https_daemon;
  const char* other_presents;
  const char* other_host;
  const char* days;  // the first line's certificate figures; "" none
};

const RedirectCase kRedirectCases[] = {
    {"PlainHttpToExpired", false, "expired", "127.0.0.1", ""},
    {"HttpsToAnotherHost", true, "three-days", "localhost",
     R"(certificate_days=36\d\.\d;14: chain_days=36\d\.\d;14:)"},
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
  *os << c.name;
}

class PluginCertificateAfterRedirect : public testing::TestWithParam<RedirectCase> {};

TEST_P(PluginCertificateAfterRedirect, OnlyTheDaemonsOwn) {
  const RedirectCase& c = GetParam();
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(made.make_all(daemon_certificates()));
  TlsServer other(healthy_files(), made.identity(c.other_presents, ""));
  ASSERT_TRUE(other.ok());
  std::string port = other.url().substr(other.url().rfind(':') + 1);
  std::string redirect = "HTTP/1.0 302 Found\r\nLocation: https://" + std::string(c.other_host) +
                         ":" + port + "/status\r\nContent-Length: 0\r\n\r\n";
  TempDir dir;
  std::optional<FakeDaemon> plain;
  std::optional<TlsServer> tls;
  std::string url;
  if (c.https_daemon) {
    std::map<std::string, std::string> answers;
    for (const auto& [name, body] : healthy_files()) {
      answers[name] = "HTTP/1.0 " + answer_with_length(body).substr(9);
    }
    answers["status"] = redirect;
    tls.emplace(answers, made.identity("year", ""), 60, TlsFiles::responses);
    ASSERT_TRUE(tls->ok());
    url = tls->url();
  } else {
    plain.emplace("healthy", std::vector<std::string>{
                                 "--route", "/status=" + dir.write("status.http", redirect)});
    ASSERT_TRUE(plain->ok());
    url = plain->url();
  }
  RunResult run =
      run_trusting({"SSL_CERT_FILE=" + made.pem("root")}, {PLUGIN_BIN, "-u", url, "-C", "14"});
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_EQ(run.out.find("ZUN3 CRITICAL - "), 0u) << run.out;
  size_t bar = run.out.find(" | ");
  ASSERT_NE(bar, std::string::npos) << run.out;
  if (std::string(c.days).empty()) {
    EXPECT_EQ(run.out.find("certificate expire"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("_days'"), std::string::npos) << run.out;
  } else {
    std::string first_line = run.out.substr(0, run.out.find('\n'));
    EXPECT_TRUE(std::regex_search(first_line, std::regex(" " + std::string(c.days) + "$")))
        << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Redirects, PluginCertificateAfterRedirect,
                         testing::ValuesIn(kRedirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One item of the performance data as Monitoring::Plugin parsed it.
struct ParsedItem {
  double value = 0;
  std::optional<double> max;
  int state = 0;  // what the item's own thresholds make of its value
};

// What Monitoring::Plugin reads in a plugin's output: item label -> the
// item; and "LABEL=VALUE" -> what the thresholds of the item LABEL make of
// VALUE, for each of `questions`.
struct PerfdataRatings {
  std::map<std::string, ParsedItem> items;
  std::map<std::string, int> rated;
};

std::string monitoring_plugin_missing() {
  RunResult probe =
      run_program("/usr/bin/perl", "perl", {"-MMonitoring::Plugin::Performance", "-e", "1"}, 60);
  return probe.exit_code == 0 ? ""
                              : "Monitoring::Plugin is not installed (Debian package "
                                "libmonitoring-plugin-perl, which tools/setup.sh installs)";
}

PerfdataRatings perfdata_ratings(const std::string& output,
                                 const std::vector<std::string>& questions = {}) {
  TempDir dir;
  std::vector<std::string> args = {PERFDATA_RATINGS, dir.write("output", output)};
  args.insert(args.end(), questions.begin(), questions.end());
  RunResult run = run_program("/usr/bin/perl", "perl", args, 60);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  PerfdataRatings ratings;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) {
      fields.push_back(field);
    }
    if (fields.size() == 6 && fields[0] == "item") {
      ParsedItem& item = ratings.items[fields[1]];
      item.value = std::stod(fields[2]);
      if (!fields[4].empty()) {
        item.max = std::stod(fields[4]);
      }
      item.state = std::stoi(fields[5]);
    } else if (fields.size() == 4 && fields[0] == "rate") {
      ratings.rated[fields[1] + "=" + fields[2]] = std::stoi(fields[3]);
    } else {
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  return ratings;
}

// The performance data as Debian's Monitoring::Plugin reads it, as graphing
// add-ons and checks of checks do: every item parsed, the value the run
// measured rated OK by the item's own thresholds, and values past them
// WARNING or CRITICAL.
class PerformanceDataReadByMonitoringPlugin : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = monitoring_plugin_missing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
  }

  // item label -> its state; "rate LABEL=VALUE" -> the state of VALUE.
  std::map<std::string, int> ratings(const std::string& output,
                                     const std::vector<std::string>& questions) {
    PerfdataRatings read = perfdata_ratings(output, questions);
    std::map<std::string, int> states;
    for (const auto& [label, item] : read.items) {
      states[label] = item.state;
    }
    for (const auto& [question, state] : read.rated) {
      states["rate " + question] = state;
    }
    return states;
  }
};

TEST_F(PerformanceDataReadByMonitoringPlugin, EveryItemOfAHealthyRunIsOk) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  RunResult run =
      run_program(PLUGIN_BIN, "check_zun3", {"-u", daemon.url(), "-w", "5", "-c", "10"}, 60);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::map<std::string, int> states =
      ratings(run.out, {"time=4.5", "time=5.5", "time=11", "warning=1", "failing=1"});
  EXPECT_EQ(states, (std::map<std::string, int>{
                        {"passing", 0},
                        {"warning", 0},
                        {"failing", 0},
                        {"time", 0},
                        {"status_time", 0},
                        {"health_time", 0},
                        {"contract_time", 0},
                        {"metrics_time", 0},
                        {"rate time=4.5", 0},
                        {"rate time=5.5", 1},
                        {"rate time=11", 2},
                        {"rate warning=1", 1},
                        {"rate failing=1", 2},
                    }));
}

// certificate_days=364.9;30:;7: reads "alert below 30 days", not "outside
// 0 to 30": a healthy certificate is OK, one ending sooner WARNING, then
// CRITICAL.
TEST_F(PerformanceDataReadByMonitoringPlugin, CertificateDaysAreLowerBounds) {
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(made.make_all(daemon_certificates()));
  TlsServer server(healthy_files(), made.identity("under-intermediate", "intermediate"));
  ASSERT_TRUE(server.ok());
  RunResult run = run_trusting({"SSL_CERT_FILE=" + made.pem("root")},
                               {PLUGIN_BIN, "-u", server.url(), "-C", "0.5,0.25"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::map<std::string, int> states =
      ratings(run.out, {"certificate_days=200", "certificate_days=0.4", "certificate_days=-2",
                        "chain_days=0.3", "chain_days=0.1"});
  EXPECT_EQ(states.size(), 15u) << run.out;
  EXPECT_EQ(states["certificate_days"], 0) << run.out;
  EXPECT_EQ(states["chain_days"], 0) << run.out;
  EXPECT_EQ(states["rate certificate_days=200"], 0);
  EXPECT_EQ(states["rate certificate_days=0.4"], 1);
  EXPECT_EQ(states["rate certificate_days=-2"], 2);
  EXPECT_EQ(states["rate chain_days=0.3"], 1);
  EXPECT_EQ(states["rate chain_days=0.1"], 2);
}

// Each item re-checked with the thresholds it carries, as a client of
// Monitoring::Plugin's get_status does, agrees with the plugin's state: the
// worst item rates as the state, none worse; where the state is UNKNOWN,
// which no threshold can say, every item rates OK. No value exceeds its
// item's maximum, a -t cut included.
struct AgreementCase {
  std::string name;
  std::string scenario;  // "" when nothing listens
  std::vector<std::string> daemon_args;
  std::vector<std::string> plugin_args;  // -u {url} comes first
  int state;
};

void PrintTo(const AgreementCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<AgreementCase> agreement_cases() {
  std::vector<AgreementCase> cases;
  for (const ScenarioCase& c : kScenarios) {
    cases.push_back({c.name, c.scenario, c.daemon_args, c.plugin_args, c.verdict.exit_code});
  }
  const AgreementCase kTimeouts[] = {
      {"HangTimeoutWarning", "hang", {}, {"-t", "0.3:WARNING"}, 1},
      {"HangTimeoutOk", "hang", {}, {"-t", "0.3:OK"}, 0},
      {"HangTimeoutUnknown", "hang", {}, {"-t", "0.3:UNKNOWN"}, 3},
      {"StallTimeoutWarning", "stall", {}, {"-t", "0.3:WARNING"}, 1},
      // The time alone would rate CRITICAL, or WARNING.
      {"HangTimeoutWarningOverTheCriticalSeconds",
       "hang",
       {},
       {"-t", "0.3:WARNING", "-w", "0.1", "-c", "0.2"},
       1},
      {"HangTimeoutOkOverTheWarningSeconds", "hang", {}, {"-t", "0.3:OK", "-w", "0.1"}, 0},
      {"HangTimeoutCriticalOverTheWarningSeconds", "hang", {}, {"-t", "0.3", "-w", "0.1"}, 2},
      {"TrickleTimeoutWarningAtTheCriticalSeconds",
       "trickle",
       {"--pause", "1"},
       {"-t", "1.5:WARNING", "-c", "1.5"},
       1},
      {"WarningCheckTimeoutOk", "unsafe-contract", {}, {"-w", "20", "-c", "30", "-t", "40:OK"}, 1},
  };
  cases.insert(cases.end(), std::begin(kTimeouts), std::end(kTimeouts));
  return cases;
}

class PerformanceDataAgreesWithTheState : public testing::TestWithParam<AgreementCase> {
 protected:
  void SetUp() override {
    if (std::string missing = monitoring_plugin_missing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
  }
};

TEST_P(PerformanceDataAgreesWithTheState, WhenEachItemIsRecheckedWithItsThresholds) {
  const AgreementCase& c = GetParam();
  std::string url;
  std::unique_ptr<FakeDaemon> daemon;
  const RefusingPort refusing;
  if (c.scenario.empty()) {
    url = refusing.url();
  } else {
    daemon = std::make_unique<FakeDaemon>(c.scenario, c.daemon_args);
    ASSERT_TRUE(daemon->ok());
    url = daemon->url();
  }
  std::vector<std::string> args = {"-u", url};
  args.insert(args.end(), c.plugin_args.begin(), c.plugin_args.end());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", args, 60);
  ASSERT_EQ(run.exit_code, c.state) << run.out;

  PerfdataRatings read = perfdata_ratings(run.out);
  ASSERT_TRUE(read.items.count("failing")) << run.out;
  ASSERT_TRUE(read.items.count("time")) << run.out;
  int worst = 0;
  for (const auto& [label, item] : read.items) {
    worst = std::max(worst, item.state);
    if (item.max) {
      EXPECT_LE(item.value, *item.max) << label << ": " << run.out;
    }
  }
  EXPECT_EQ(worst, c.state == 3 ? 0 : c.state) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PerformanceDataAgreesWithTheState,
                         testing::ValuesIn(agreement_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zun3::e2e
