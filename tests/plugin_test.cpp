// The plugin binary, check_zun3, against the fake daemon's scenarios over
// loopback: the status line's grammar, its text, the performance data and
// the exit status; usage errors and a failed write give 3.
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http/response.h"
#include "support/certificates.h"
#include "support/daemon_answers.h"
#include "support/fake_daemon_child.h"
#include "support/loopback.h"
#include "support/process.h"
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
const std::string kUnanswered =
    "ZUN3 CRITICAL - 4/9 checks FAIL at {url}: /status (HTTP None *); /health (HTTP None *); "
    "/contract (HTTP None *); /metrics (HTTP None *); 4 WARN: version_consistency, "
    "config_present, api_key_present, safe_to_consume";

const std::vector<ScenarioCase> kScenarios = {
    {"Healthy", "healthy", {}, {}, {0, 9, 0, 0}, kHealthyText},
    {"Chunked", "chunked", {}, {}, {0, 9, 0, 0}, kHealthyText},
    {"Trickle", "trickle", {"--pause", "0.01"}, {"-t", "2"}, {0, 9, 0, 0}, kHealthyText},
    {"BigMetrics", "big-metrics", {"--metrics-bytes", "200000"}, {}, {0, 9, 0, 0}, kHealthyText},
    {"BigStatus", "big-status", {"--status-bytes", "200000"}, {}, {0, 9, 0, 0}, kHealthyText},
    {"UnsafeContract",
     "unsafe-contract",
     {},
     {},
     {1, 8, 1, 0},
     "ZUN3 WARNING - 1/9 checks WARN at {url}: safe_to_consume (safe_to_consume=False, "
     "mode=degraded, reason=clock drift above threshold)"},
    {"MissingConfig",
     "missing-config",
     {},
     {},
     {1, 7, 2, 0},
     "ZUN3 WARNING - 2/9 checks WARN at {url}: config_present (config_present=False); "
     "api_key_present (api_key_present=None)"},
    {"VersionMismatch",
     "version-mismatch",
     {},
     {},
     {2, 8, 0, 1},
     "ZUN3 CRITICAL - 1/9 checks FAIL at {url}: version_consistency (status=1.5.0, "
     "contract=2026.1, metrics_daemon=1.4.2, metrics_contract=2026.1)"},
    {"EndpointErrors",
     "endpoint-errors",
     {},
     {},
     {2, 6, 1, 2},
     "ZUN3 CRITICAL - 2/9 checks FAIL at {url}: /health (HTTP None HTTP Error 404: Not Found); "
     "/metrics (HTTP None HTTP Error 500: Internal Server Error); 1 WARN: version_consistency"},
    {"InvalidJson",
     "invalid-json",
     {},
     {},
     {2, 7, 1, 1},
     "ZUN3 CRITICAL - 1/9 checks FAIL at {url}: /status (HTTP None *); 1 WARN: "
     "version_consistency"},
    {"EmptyJson",
     "empty-json",
     {},
     {},
     {2, 2, 4, 3},
     "ZUN3 CRITICAL - 3/9 checks FAIL at {url}: /status (HTTP None *); /health (HTTP None *); "
     "/contract (HTTP None *); 4 WARN: version_consistency, config_present, api_key_present, "
     "safe_to_consume"},
    {"Hang", "hang", {}, {"-t", "0.3"}, {2, 1, 4, 4}, kUnanswered},
    {"Close", "close", {}, {}, {2, 1, 4, 4}, kUnanswered},
    {"Stall", "stall", {}, {"-t", "0.3"}, {2, 1, 4, 4}, kUnanswered},
    {"NoDaemon", "", {}, {}, {2, 1, 4, 4}, kUnanswered},
};

// The grammar of every status line, and the counts of the performance data.
const std::regex kLine(
    "(ZUN3 (OK|WARNING|CRITICAL) - [^|\n]*) \\| 'passing'=(\\d);;;0;9 'warning'=(\\d);0;;0;9 "
    "'failing'=(\\d);;0;0;9 'time'=\\d+\\.\\d{6}s;;;0"
    "( '/(status|health|contract|metrics) time'=\\d+\\.\\d{6}s;;;0){4}\n");

std::string fill_url(std::string text, const std::string& url) {
  for (size_t at; (at = text.find("{url}")) != std::string::npos;) {
    text.replace(at, 5, url);
  }
  return text;
}

class PluginScenario : public testing::TestWithParam<ScenarioCase> {};

TEST_P(PluginScenario, PrintsOneStatusLineAndExitsWithItsState) {
  const ScenarioCase& c = GetParam();
  std::string url;
  std::unique_ptr<FakeDaemon> daemon;
  if (c.scenario.empty()) {
    url = "http://127.0.0.1:" + std::to_string(unused_loopback_port());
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
  ASSERT_TRUE(std::regex_match(run.out, m, kLine)) << run.out;
  const char* states[] = {"OK", "WARNING", "CRITICAL"};
  EXPECT_EQ(m[2].str(), states[c.verdict.exit_code]);
  EXPECT_TRUE(glob_match(fill_url(c.text, url), m[1].str())) << m[1].str();
  EXPECT_EQ(std::stoi(m[3].str()), c.verdict.passing);
  EXPECT_EQ(std::stoi(m[4].str()), c.verdict.warning);
  EXPECT_EQ(std::stoi(m[5].str()), c.verdict.failing);
  EXPECT_TRUE(is_utf8(run.out));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PluginScenario, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return info.param.name; });

// Text from the daemon that would break the line or forge performance data
// stands on it escaped, and a password in the URL does not show.
TEST(Plugin, DaemonTextIsMadeSafeAndThePasswordHidden) {
  TempDir dir;
  std::string contract = fake::response_with_length(
      200, fake::kJsonType,
      R"({"version": "2026.1", "safe_to_consume": false, "mode": "x\r\n\u001b[2J|'forged'=1", )"
      R"("reason": "\u202eevil\u2028next\ud800\u0007"})");
  FakeDaemon daemon("healthy", {"--route", "/contract=" + dir.write("contract.http", contract)});
  ASSERT_TRUE(daemon.ok());
  std::string with_password = "http://watcher:s3cret@127.0.0.1:" + std::to_string(daemon.port());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", {"--url", with_password}, 60);

  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_EQ(run.out,
            "ZUN3 WARNING - 1/9 checks WARN at http://watcher:***@127.0.0.1:" +
                std::to_string(daemon.port()) +
                ": safe_to_consume (safe_to_consume=False, mode=x\\r\\n\\x1b[2J\\x7c'forged'=1, "
                "reason=\\u202eevil\\u2028next\\ud800\\x07) | 'passing'=8;;;0;9 "
                "'warning'=1;0;;0;9 'failing'=0;;0;0;9 " +
                run.out.substr(run.out.find("'time'=")));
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
};

class PluginUsageError : public testing::TestWithParam<UsageCase> {};

TEST_P(PluginUsageError, IsUnknownWithAUsageLineAndProbesNothing) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  std::vector<std::string> args = {"-u", daemon.url()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult run = run_program(PLUGIN_BIN, "check_zun3", args, 60);

  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(run.out, "ZUN3 UNKNOWN - " + GetParam().message +
                         "\nUsage: check_zun3 [-u URL] [-t SECONDS] [-w DAYS] [-c DAYS]\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(daemon.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginUsageError, testing::ValuesIn(kUsageErrors),
                         [](const auto& info) { return info.param.name; });

TEST(Plugin, HelpAndVersionExitZero) {
  RunResult help = run_program(PLUGIN_BIN, "check_zun3", {"--help"}, 60);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(has_line(help.out, "Usage: check_zun3 [-u URL] [-t SECONDS] [-w DAYS] [-c DAYS]"))
      << help.out;
  RunResult version = run_program(PLUGIN_BIN, "check_zun3", {"-V"}, 60);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(matches_shape(version.out, "check_zun3 (zun3-doctor) 9.9.9\n")) << version.out;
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
// the case, the test's root trusted: the first presented certificate to end
// joins the checks' state, and its days left are in the performance data
// whatever the verdict.
struct CertificatePluginCase {
  const char* name;
  const char* presents;
  const char* chain;  // sent after it; "" none
  std::vector<std::string> thresholds;
  int exit_status;
  std::string line;  // regex of the text before the performance data
  std::string days;  // regex of the last two performance data
};

const std::string kFourFail = R"(ZUN3 CRITICAL - 4/9 checks FAIL at .*)";
const std::string kFourWarn = R"(; 4 WARN: [a-z_, ]*)";

const CertificatePluginCase kCertificatePluginCases[] = {
    {"year",
     "year",
     "",
     {"-w", "30", "-c", "7"},
     0,
     "ZUN3 OK - 9/9 checks PASS at [^;]*",
     R"('certificate_days'=36\d\.\d;30\.0;7\.0 'chain_days'=36\d\.\d;30\.0;7\.0)"},
    {"three_days_warns",
     "three-days",
     "",
     {"-w", "14"},
     1,
     R"(ZUN3 WARNING - 9/9 checks PASS at .*; certificate expires in [23]\.\d days )"
     R"(\(\d{4}-\d\d-\d\d \d\d:\d\d UTC\))",
     R"('certificate_days'=[23]\.\d;14\.0 'chain_days'=[23]\.\d;14\.0)"},
    {"three_days_critical",
     "three-days",
     "",
     {"-w", "14", "-c", "7"},
     2,
     R"(ZUN3 CRITICAL - 9/9 checks PASS at .*; certificate expires in [23]\.\d days \(.*\))",
     R"('certificate_days'=[23]\.\d;14\.0;7\.0 'chain_days'=[23]\.\d;14\.0;7\.0)"},
    {"three_days_no_threshold",
     "three-days",
     "",
     {},
     0,
     "ZUN3 OK - 9/9 checks PASS at [^;]*",
     R"('certificate_days'=[23]\.\d 'chain_days'=[23]\.\d)"},
    {"expired_yesterday",
     "expired",
     "",
     {},
     2,
     R"(ZUN3 CRITICAL - 4/9 checks FAIL at .*certificate has expired.*; )"
     R"(certificate expired \d{4}-\d\d-\d\d \d\d:\d\d UTC)",
     R"('certificate_days'=-[01]\.\d 'chain_days'=-[01]\.\d)"},
    // Valid from tomorrow for a year: the checks fail, its end is far off.
    {"not_yet_valid",
     "not-yet-valid",
     "",
     {"-w", "14"},
     2,
     kFourFail + "certificate is not yet valid.*" + kFourWarn,
     R"('certificate_days'=36[56]\.\d;14\.0 'chain_days'=36[56]\.\d;14\.0)"},
    {"untrusted",
     "stranger",
     "",
     {"-w", "14"},
     2,
     kFourFail + "unable to get local issuer certificate.*" + kFourWarn,
     R"('certificate_days'=36\d\.\d;14\.0 'chain_days'=36\d\.\d;14\.0)"},
    // The leaf has a year, the intermediate sent with it a day.
    {"intermediate_ends_first",
     "under-intermediate",
     "intermediate",
     {"-w", "14", "-c", "7"},
     2,
     R"(ZUN3 CRITICAL - 9/9 checks PASS at .*; a certificate of its chain expires in [01]\.\d )"
     R"(days \(\d{4}-\d\d-\d\d \d\d:\d\d UTC\))",
     R"('certificate_days'=36\d\.\d;14\.0;7\.0 'chain_days'=[01]\.\d;14\.0;7\.0)"},
    {"intermediate_ends_first_no_threshold",
     "under-intermediate",
     "intermediate",
     {},
     0,
     "ZUN3 OK - 9/9 checks PASS at [^;]*",
     R"('certificate_days'=36\d\.\d 'chain_days'=[01]\.\d)"},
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
  RunResult run = run_trusting({"SSL_CERT_FILE=" + made.pem("root")}, command);
  EXPECT_EQ(run.exit_code, c.exit_status) << run.out;
  size_t bar = run.out.find(" | ");
  ASSERT_NE(bar, std::string::npos) << run.out;
  EXPECT_TRUE(std::regex_match(run.out.substr(0, bar), std::regex(c.line))) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(" " + c.days + "\n$"))) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex("'/contract time'=\\d+\\.\\d{6}s;;;0")))
      << run.out;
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
  const char* days;  // the performance data's certificate figures; "" none
};

const RedirectCase kRedirectCases[] = {
    {"PlainHttpToExpired", false, "expired", "127.0.0.1", ""},
    {"HttpsToAnotherHost", true, "three-days", "localhost",
     R"('certificate_days'=36\d\.\d;14\.0 'chain_days'=36\d\.\d;14\.0)"},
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
      run_trusting({"SSL_CERT_FILE=" + made.pem("root")}, {PLUGIN_BIN, "-u", url, "-w", "14"});
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_EQ(run.out.find("ZUN3 CRITICAL - "), 0u) << run.out;
  size_t bar = run.out.find(" | ");
  ASSERT_NE(bar, std::string::npos) << run.out;
  if (std::string(c.days).empty()) {
    EXPECT_EQ(run.out.find("certificate expire"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("_days'"), std::string::npos) << run.out;
  } else {
    EXPECT_TRUE(std::regex_search(run.out, std::regex(" " + std::string(c.days) + "\n$")))
        << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Redirects, PluginCertificateAfterRedirect,
                         testing::ValuesIn(kRedirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e
