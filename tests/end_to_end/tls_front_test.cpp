// zun3-fake-daemon over https: the chain it is given, presented as given,
// in front of every scenario; driven by the doctor, the textfile writer and
// the plugin trusting only the test's root.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/certificates.h"
#include "support/fake_daemon_child.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the fake daemon behind TLS and checks what its clients report of the certificates it
// presents. A table row picks the chain and the scenario; the test makes the certificates in a
// temporary folder, starts one daemon on them and sends the doctor, the textfile writer and the
// plugin to it in turn, so the request count at the end sums all three. A second table starts the
// daemon with unusable TLS arguments and checks its exit code and error text. A last test compares
// version output. The tests share no state: folders, certificates and daemon are locals of the
// test body.
struct TlsFrontCase {
  const char* name;
  std::vector<std::string> chain;  // the certificates of --tls-cert, in order
  std::vector<std::string> daemon_args;
  // Also the exit code expected of the textfile writer, so a row cannot tell the two programs
  // apart.
  int doctor_exit;
  // Has to match a line from end to end: the two leading spaces count, and trailing text needs an
  // explicit `.*`.
  std::string doctor_line;  // regex of one line of the doctor's text report
  // The `result` label whose sample must be 1 in the file the writer leaves.
  const char* verify_result;
  std::vector<std::string> plugin_args;
  int plugin_exit;
  std::string plugin_text;  // regex found in the plugin's line
  // 12 wherever the chain verifies, even if a check then fails as in VersionMismatchScenario; 0
  // where the client refuses the handshake, since no HTTP request is sent before it completes.
  size_t requests;          // that reached the scenario, of the three programs' twelve
};

// Only the plugin is given day thresholds, so its exit code can differ from the doctor's: with `-C
// 14,7`, a certificate with 2.9 days left is below 7 and gives 2, while the doctor still exits 0.
// The day patterns allow for the time already gone since the certificate was made, hence
// `[23]\.\d` for three days.
const TlsFrontCase kTlsFrontCases[] = {
    {"Year",
     {"year"},
     {},
     0,
     R"(  \[PASS\] /status: HTTP 200)",
     "ok",
     {"-C", "14"},
     0,
     R"(^ZUN3 OK - 9/9 checks PASS .*certificate_days=36\d\.\d;14: )",
     12},
    {"ThreeDaysBelowThePluginThresholds",
     {"three-days"},
     {},
     0,
     R"(  \[PASS\] /metrics: HTTP 200)",
     "ok",
     {"-C", "14,7"},
     2,
     R"(^ZUN3 CRITICAL - certificate expires in [23]\.\d days .*9/9 checks PASS)",
     12},
    {"Expired",
     {"expired"},
     {},
     2,
     R"(  \[FAIL\] /status: .*certificate has expired.*)",
     "expired",
     {},
     2,
     R"(^ZUN3 CRITICAL - certificate expired \d{4}-.*4/9 checks FAIL)",
     0},
    // Verifies only with the intermediate sent after the leaf, which ends
    // after a day.
    {"IntermediateSentAsGiven",
     {"under-intermediate", "intermediate"},
     {},
     0,
     R"(  \[PASS\] /contract: HTTP 200)",
     "ok",
     {"-C", "14,7"},
     2,
     R"(^ZUN3 CRITICAL - a certificate of its chain expires in [01]\.\d days .*chain_days=[01]\.\d;14:;7:)",
     12},
    {"UntrustedRoot",
     {"stranger"},
     {},
     2,
     R"(  \[FAIL\] /health: .*unable to get local issuer certificate.*)",
     "untrusted",
     {},
     2,
     R"(^ZUN3 CRITICAL - .*4/9 checks FAIL)",
     0},
    {"VersionMismatchScenario",
     {"year"},
     {"--scenario", "version-mismatch"},
     2,
     R"(  \[FAIL\] version_consistency: status=1\.5\.0, .*)",
     "ok",
     {},
     2,
     R"(^ZUN3 CRITICAL - version_consistency .*1/9 checks FAIL)",
     12},
    // Each answer in 8-byte pieces: every piece crosses as a TLS record.
    {"PiecesRelayed",
     {"year"},
     {"--scenario", "trickle", "--pause", "0.002"},
     0,
     R"(  \[PASS\] version_consistency: .*)",
     "ok",
     {},
     0,
     R"(^ZUN3 OK - 9/9 checks PASS )",
     12},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a case is printed as raw bytes.
void PrintTo(const TlsFrontCase& c, std::ostream* os) {
  *os << c.name;
}

// Splits the text at newlines and wants one line that matches completely, so `HTTP 200` at the end
// of a pattern does not accept `HTTP 2000`. Empty text gives false.
bool has_line(const std::string& text, const std::string& pattern) {
  const std::regex line(pattern);
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);) {
    if (std::regex_match(each, line)) {
      return true;
    }
  }
  return false;
}

class TlsFront : public testing::TestWithParam<TlsFrontCase> {};

TEST_P(TlsFront, EachProgramSeesTheGivenChain) {
  const TlsFrontCase& c = GetParam();
  // Declared before the daemon, and so destroyed after it: the chain and key files belong to this
  // folder.
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(made.make_all(daemon_certificates()));
  const fs::path chain = folder.path() / "chain.pem";
  made.bundle(chain, c.chain);
  // The key is that of the first certificate, the one the daemon presents as its own. For
  // {"under-intermediate", "intermediate"} it is the key of under-intermediate.
  std::vector<std::string> args = {"--tls-cert", chain.string(), "--tls-key",
                                   made.key(c.chain.front())};
  args.insert(args.end(), c.daemon_args.begin(), c.daemon_args.end());
  FakeDaemon daemon("healthy", args);
  ASSERT_TRUE(daemon.ok());
  ASSERT_TRUE(daemon.url().starts_with("https://127.0.0.1:")) << daemon.url();
  // With this root alone as the bundle, the stranger chain has no issuer to be found.
  const std::vector<std::string> trust = {"SSL_CERT_FILE=" + made.pem("root")};

  RunResult doctor = run_trusting(trust, {DOCTOR_BIN, "--base-url", daemon.url()});
  EXPECT_EQ(doctor.exit_code, c.doctor_exit) << doctor.out << doctor.err;
  EXPECT_TRUE(has_line(doctor.out, c.doctor_line)) << doctor.out;

  TempDir out;
  const fs::path file = out.path() / "zun3_doctor.prom";
  RunResult writer =
      run_trusting(trust, {TEXTFILE_BIN, "--base-url", daemon.url(), "--output", file.string()});
  EXPECT_EQ(writer.exit_code, c.doctor_exit) << writer.err;
  // Read in failing cases too: the writer must leave its file even when it exits 2, as the Expired
  // row expects.
  const std::string written = read_file(file);
  // The newline after the 1 is part of the match, so a value such as 10 does not pass.
  EXPECT_NE(written.find("zun3_doctor_certificate_verify_result{base_url=\"" + daemon.url() +
                         "\",result=\"" + c.verify_result + "\"} 1\n"),
            std::string::npos)
      << written;

  std::vector<std::string> plugin = {PLUGIN_BIN, "-u", daemon.url()};
  plugin.insert(plugin.end(), c.plugin_args.begin(), c.plugin_args.end());
  RunResult line = run_trusting(trust, plugin);
  EXPECT_EQ(line.exit_code, c.plugin_exit) << line.out;
  EXPECT_TRUE(std::regex_search(line.out, std::regex(c.plugin_text))) << line.out;

  // None lost in the relay; none past a refused handshake.
  EXPECT_EQ(daemon.requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(Https, TlsFront, testing::ValuesIn(kTlsFrontCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain or key the fake daemon cannot use is a usage error, before it
// listens. In the arguments, NAME.pem and NAME.key are made certificates.
struct TlsUsageCase {
  const char* name;
  std::vector<std::string> args;
  // Placed between a fixed prefix and a newline and matched against all of stderr, so literal dots
  // are escaped and `.*` stands for the temporary folder.
  std::string message;  // regex of the error line
};

const TlsUsageCase kTlsUsageCases[] = {
    {"CertWithoutKey", {"--tls-cert", "year.pem"}, "--tls-cert and --tls-key go together"},
    {"KeyWithoutCert", {"--tls-key", "year.key"}, "--tls-cert and --tls-key go together"},
    {"KeyOfAnotherCertificate",
     {"--tls-cert", "year.pem", "--tls-key", "expired.key"},
     "the key in .*/expired\\.key does not match the first certificate of .*/year\\.pem"},
    {"MissingChain",
     {"--tls-cert", "none.pem", "--tls-key", "year.key"},
     "cannot use certificate chain .*/none\\.pem: .*"},
    {"KeyIsACertificate",
     {"--tls-cert", "year.pem", "--tls-key", "year.pem"},
     "cannot use private key .*/year\\.pem: .*"},
};

void PrintTo(const TlsUsageCase& c, std::ostream* os) {
  *os << c.name;
}

class TlsUsage : public testing::TestWithParam<TlsUsageCase> {};

TEST_P(TlsUsage, ExitsTwoWithOneLineBeforeListening) {
  const TlsUsageCase& c = GetParam();
  TempDir folder;
  Certificates made(folder.path());
  // Picked by position: the three must include year and expired, whose files the cases name, so
  // reordering that list can break this test. Nothing makes none.pem, which is what MissingChain
  // relies on.
  ASSERT_TRUE(made.make_all(
      {daemon_certificates()[0], daemon_certificates()[1], daemon_certificates()[3]}));
  std::vector<std::string> args = {"--port", "0", "--lifetime", "5"};
  for (const std::string& arg : c.args) {
    // Only file names gain the folder: `year.pem` becomes a full path, while `--tls-cert` passes
    // through unchanged.
    args.push_back(arg.ends_with(".pem") || arg.ends_with(".key") ? (folder.path() / arg).string()
                                                                  : arg);
  }
  RunResult run = run_program(FAKE_DAEMON_BIN, "zun3-fake-daemon", args, 30);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  // In this regex syntax `.` does not match a newline, so a `.*` in the message cannot swallow an
  // extra line of output.
  EXPECT_TRUE(std::regex_match(run.err, std::regex("usage: zun3-fake-daemon \\[options\\]\n"
                                                   "zun3-fake-daemon: error: " +
                                                   c.message + "\n")))
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, TlsUsage, testing::ValuesIn(kTlsUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fake daemon names the project's version as the plugin does.
TEST(FakeDaemonVersion, IsTheProjectsAsThePluginPrintsIt) {
  RunResult fake = run_program(FAKE_DAEMON_BIN, "zun3-fake-daemon", {"--version"}, 30);
  RunResult plugin = run_program(PLUGIN_BIN, "check_zun3", {"-V"}, 30);
  EXPECT_EQ(fake.exit_code, 0);
  // Holds iterators into `plugin.out`, which must stay alive and unchanged until `version.str()`
  // is called.
  std::smatch version;
  ASSERT_TRUE(std::regex_search(plugin.out, version, std::regex(R"(\d+\.\d+\.\d+)"))) << plugin.out;
  // Compares the whole output: if the plugin prints 1.4.2, this must be `zun3-fake-daemon
  // (zun3-doctor) 1.4.2` and a newline, nothing more.
  EXPECT_EQ(fake.out, "zun3-fake-daemon (zun3-doctor) " + version.str() + "\n");
}

}  // namespace
}  // namespace zun3::e2e
