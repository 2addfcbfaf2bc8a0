// The doctor binary against the fake daemon, over loopback.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_daemon_child.h"
#include "support/process.h"
#include "support/report_lines.h"
#include "support/target.h"
#include "support/text_match.h"

namespace zun3::e2e {
namespace {

// One run of the doctor and what it must print. Use lines for text known in full and prefixes
// where the rest of the line may vary. "{url}" is replaced in doctor_args and lines but not in
// prefixes.
struct Case {
  std::string name;
  std::string scenario;  // "" when nothing listens
  std::vector<std::string> daemon_args;
  std::vector<std::string> doctor_args;  // "{url}" is the daemon's base URL
  int exit_code;
  std::vector<std::string> lines;     // each present verbatim, after "{url}" is filled in
  std::vector<std::string> prefixes;  // each begins a line that goes on past it
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case by name instead
// of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Each name becomes part of a test name, so it must be unique and made of letters and digits.
// Warnings alone leave the exit code at 0; a failed check makes it 2. The trickle case pauses for
// 0.05 s under a timeout of 0.5 s and must pass, because the timeout limits one wait and not the
// whole answer. The abbreviated case covers option prefixes and the "=" form together.
const std::vector<Case> kCases = {
    {"NoDaemon",
     "",
     {},
     {"--base-url", "{url}"},
     2,
     {"Base URL: {url}", "  status_version: None", "  contract_version: None", "  mode: None",
      "  safe_to_consume: None", "  reason: None", "  config_present: None",
      "  api_key_present: None"},
     per_endpoint("  [FAIL] {endpoint}: HTTP None ")},
    {"EndpointErrors",
     "endpoint-errors",
     {},
     {"--base-url", "{url}"},
     2,
     {"  [PASS] /status: HTTP 200", "  [FAIL] /health: HTTP None HTTP Error 404: Not Found",
      "  [PASS] /contract: HTTP 200",
      "  [FAIL] /metrics: HTTP None HTTP Error 500: Internal Server Error"},
     {}},
    {"Status500",
     "status-500",
     {},
     {"--base-url", "{url}"},
     2,
     {"  [FAIL] /status: HTTP None HTTP Error 500: Internal Server Error",
      "  [PASS] /health: HTTP 200", "  [PASS] /contract: HTTP 200", "  [PASS] /metrics: HTTP 200"},
     {}},
    {"EmptyJson",
     "empty-json",
     {},
     {"--base-url", "{url}"},
     2,
     {"  [PASS] /metrics: HTTP 200"},
     per_endpoint("  [FAIL] {endpoint}: HTTP None ", {"/status", "/health", "/contract"})},
    {"TrickleSlowerThanTimeoutOverall",
     "trickle",
     {"--pause", "0.05"},
     {"--base-url", "{url}", "--timeout", "0.5"},
     0,
     kHealthyChecks,
     {}},
    {"TrailingSlashesDropped",
     "healthy",
     {},
     {"--base-url", "{url}///"},
     0,
     {"Base URL: {url}"},
     {}},
    {"VersionMismatch",
     "version-mismatch",
     {},
     {"--base-url", "{url}"},
     2,
     {"  [FAIL] version_consistency: status=1.5.0, contract=2026.1, metrics_daemon=1.4.2, "
      "metrics_contract=2026.1"},
     {}},
    {"UnsafeContractWarns",
     "unsafe-contract",
     {},
     {"--base-url", "{url}"},
     0,
     {"  [WARN] safe_to_consume: safe_to_consume=False, mode=degraded, reason=clock drift above "
      "threshold"},
     {}},
    {"MissingConfigWarns",
     "missing-config",
     {},
     {"--base-url", "{url}"},
     0,
     {"  config_present: False", "  api_key_present: None",
      "  [WARN] config_present: config_present=False",
      "  [WARN] api_key_present: api_key_present=None"},
     {}},
    {"InvalidJsonFailsThatEndpoint",
     "invalid-json",
     {},
     {"--base-url", "{url}"},
     2,
     {"  [PASS] /health: HTTP 200", "  status_version: None",
      "  [WARN] version_consistency: Could not fully verify version consistency"},
     {"  [FAIL] /status: HTTP None Expecting"}},
    // A timeout that is not a positive number fails every probe at once;
    // an infinite one waits as long as it takes.
    {"ZeroTimeoutFailsEveryProbe",
     "healthy",
     {},
     {"--base-url", "{url}", "--timeout", "0"},
     2,
     {"  [FAIL] /status: HTTP None Invalid timeout 0: it must be a positive number of seconds"},
     per_endpoint("  [FAIL] {endpoint}: HTTP None ")},
    {"NanTimeoutFailsEveryProbe",
     "healthy",
     {},
     {"--base-url", "{url}", "--timeout", "nan"},
     2,
     {"  [FAIL] /metrics: HTTP None Invalid timeout nan: it must be a positive number of seconds"},
     {}},
    {"NegativeTimeoutFailsEveryProbe",
     "healthy",
     {},
     {"--base-url", "{url}", "--timeout=-1"},
     2,
     {"  [FAIL] /health: HTTP None Invalid timeout -1: it must be a positive number of seconds"},
     {}},
    {"InfiniteTimeoutHasNoLimit",
     "healthy",
     {},
     {"--base-url", "{url}", "--timeout", "inf"},
     0,
     kHealthyChecks,
     {}},
    // Longer than the clocks count: no limit either.
    {"FarTimeoutHasNoLimit",
     "healthy",
     {},
     {"--base-url", "{url}", "--timeout", "1e300"},
     0,
     kHealthyChecks,
     {}},
    {"TimeoutPastTheClockHasNoLimit",
     "healthy",
     {},
     {"--base-url", "{url}", "--timeout", "1e10"},
     0,
     kHealthyChecks,
     {}},
    {"AbbreviatedOptions",
     "healthy",
     {},
     {"--base", "{url}", "--js", "--time=2"},
     0,
     {"  \"base_url\": \"{url}\","},
     {}},
};

// The first line of `text` that starts with `prefix` and goes on past it, or "".
std::string line_after(const std::string& text, const std::string& prefix) {
  for (const std::string& line : lines_of(text)) {
    // The size test drops a line equal to the prefix, so "HTTP None " with no reason after it does
    // not count. Searching backwards from position 0 can match only at the start of the line. A
    // match is longer than the prefix and so never empty, which leaves "" free to mean not found.
    if (line.size() > prefix.size() && line.rfind(prefix, 0) == 0) {
      return line;
    }
  }
  return {};
}

// ASCII letters in lower case.
std::string lowercase(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char may hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Holds no state: each test builds its own daemon and target.
class DoctorAgainst : public ::testing::TestWithParam<Case> {};

TEST_P(DoctorAgainst, Scenario) {
  const Case& c = GetParam();
  Daemon daemon;
  daemon.scenario = c.scenario;
  daemon.args = c.daemon_args;
  // The target has to exist before the arguments are filled in, since they need its URL.
  Target target(daemon);
  ASSERT_TRUE(target.ok());
  std::vector<std::string> args;
  for (const std::string& arg : c.doctor_args) {
    args.push_back(fill(arg, target));
  }

  RunResult run = run_doctor(args);

  // Expectations rather than assertions from here on, so one run reports the wrong exit code and
  // each missing line together.
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
  // Each line is looked up by itself, so the order of the lines is not checked here; the full
  // report test below does that.
  for (const std::string& line : c.lines) {
    EXPECT_TRUE(has_line(run.out, fill(line, target))) << "missing: " << line << "\n" << run.out;
  }
  for (const std::string& prefix : c.prefixes) {
    EXPECT_NE(line_after(run.out, prefix), "") << "missing: " << prefix << "...\n" << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DoctorAgainst, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// Compares the entire report, so a line added, dropped or moved anywhere fails the test.
TEST(Doctor, HealthyDaemonGivesTheFullReport) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  RunResult run = run_doctor({"--base-url", daemon.url()});

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = lines_of(run.out);
  // Must stop the test when it fails, because lines[2] is read next.
  ASSERT_GT(lines.size(), 2u) << run.out;
  EXPECT_TRUE(matches_shape(lines[2], "Generated UTC: 9999-99-99T99:99:99+00:00")) << lines[2];
  // The time differs from run to run, so once its shape has been checked a fixed text takes its
  // place for the comparison.
  lines[2] = "Generated UTC: <now>";

  std::string expected =
      "ZUN-3 Doctor Report\n"
      "===================\n"
      "Generated UTC: <now>\n"
      "Base URL: " +
      daemon.url() +
      "\n"
      "\n"
      "Summary\n"
      "  status_version: 1.4.2\n"
      "  contract_version: 2026.1\n"
      "  mode: strict\n"
      "  safe_to_consume: True\n"
      "  reason: all clocks agree\n"
      "  config_present: True\n"
      "  api_key_present: True\n"
      "\n"
      "Checks\n";
  for (const std::string& check : kHealthyChecks) {
    expected += check + "\n";
  }
  // Joining the lines again lets one comparison show the difference in the whole text. It also
  // puts a newline after the last line whether or not the output had one, hence the separate look
  // at run.out.back().
  std::string actual;
  for (const std::string& line : lines) {
    actual += line + "\n";
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(run.out.back(), '\n');

  // Equality of the whole list fixes the order of the probes and allows one request for each
  // endpoint, so a retry would fail here.
  EXPECT_EQ(daemon.requests(),
            (std::vector<std::string>{"request GET /status", "request GET /health",
                                      "request GET /contract", "request GET /metrics"}));
  EXPECT_EQ(daemon.stop(), 0);
}

TEST(Doctor, HangingDaemonTimesOutEachProbe) {
  FakeDaemon daemon("hang");
  ASSERT_TRUE(daemon.ok());
  RunResult run = run_doctor({"--base-url", daemon.url(), "--timeout", "0.3"}, 20);

  EXPECT_EQ(run.exit_code, 2);
  for (const std::string& endpoint : kEndpoints) {
    // When the line is missing this is "", neither wording is found in it, and the expectation
    // below fails as it should.
    std::string line = line_after(run.out, "  [FAIL] " + endpoint + ": HTTP None ");
    std::string lower = lowercase(line);
    // Either wording will do, in upper or lower case, so the test does not hang on the exact
    // message.
    EXPECT_TRUE(lower.find("timed out") != std::string::npos ||
                lower.find("timeout") != std::string::npos)
        << endpoint << ": " << line << "\n"
        << run.out;
  }
  // Four probes of 0.3 s each, run one after the other.
  EXPECT_GE(run.seconds, 1.2);
  // The upper bound leaves 2.8 s for starting the program and for a slow machine. Probes that
  // waited 1 s each would already reach 4.0 and fail.
  EXPECT_LT(run.seconds, 4.0);
  // One request for each of the four endpoints: a timeout neither stops the later probes nor
  // causes a retry.
  EXPECT_EQ(daemon.requests().size(), 4u);
}

// Exit status 2 also means a failed check, so the empty standard output, the usage line and the
// lack of requests are what identify a usage error.
TEST(Doctor, UsageErrorSendsNoRequest) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  // The URL is good and the daemon is up, so an empty request list shows that the bad timeout
  // stopped the run before its first probe.
  RunResult run = run_doctor({"--base-url", daemon.url(), "--timeout", "abc"});

  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(
      run.err.find("usage: zun3-doctor [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]"),
      std::string::npos)
      << run.err;
  // Only the marker is looked for, which leaves the wording of the message free to change.
  EXPECT_NE(run.err.find("error:"), std::string::npos) << run.err;
  EXPECT_EQ(daemon.requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zun3::e2e
