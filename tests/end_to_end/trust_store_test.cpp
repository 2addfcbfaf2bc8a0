// The run's trust store, as the doctor's runs show it: the trust bundle is
// read once a run, on its first TLS connection and never without one, and a
// private CA is found in a hashed directory as other OpenSSL programs find it.
// The layouts of trust on disk, compared with curl's verdicts, are
// trust_layouts_test's.
//
// Then a bundle of a few hundred megabytes (the daemon's certificate over
// and over), which takes seconds to read, given to each program each way:
//
//   case                  program, trust                       ends within  cut as
//   PluginCaCert          check_zun3 -t 0.5 --ca-cert BIG      1.5 s        deadline
//   PluginSslCertFile     check_zun3 -t 0.5, SSL_CERT_FILE     1.5 s        deadline
//   PluginDirectoryFile   check_zun3 -t 0.5, SSL_CERT_DIR with
//                         the daemon's hash file a BIG one     1.5 s        deadline
//   WriterDeadline        textfile --deadline 1, SSL_CERT_FILE 2 s          deadline
//   DoctorTimeout         doctor --timeout 0.5, SSL_CERT_FILE  4 x 0.5 + 1  timeout, each probe
//   DoctorTimeToReadIt    doctor --timeout 60, SSL_CERT_FILE   -            verifies
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/certificates.h"
#include "support/fake_daemon_child.h"
#include "support/file_opens.h"
#include "support/probe_answers.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/text_match.h"
#include "support/tls_server.h"

namespace zun3::e2e {
namespace {

// A private CA in a hashed directory named by SSL_CERT_DIR, as for other
// OpenSSL programs.
TEST(Https, PrivateCaThroughSslCertDir) {
  TlsServer server(healthy_tls_bodies(), "IP:127.0.0.1");
  ASSERT_TRUE(server.ok());
  RunResult hash =
      run_program("/usr/bin/env", "env",
                  {"openssl", "x509", "-hash", "-noout", "-in", server.certificate()}, 30);
  ASSERT_EQ(hash.exit_code, 0) << hash.err;
  TempDir dir;
  std::filesystem::copy_file(server.certificate(),
                             dir.path() / (hash.out.substr(0, hash.out.find('\n')) + ".0"));

  RunResult run = run_doctor_with_trust({"SSL_CERT_DIR=" + dir.path().string()}, server.url());

  EXPECT_EQ(run.exit_code, 0) << run.out;
  expect_report_lines(run, endpoint_check_lines({}));
}

// Four TLS connections (the server closes each) read the trust bundle once.
TEST(Https, TrustBundleReadOncePerRun) {
  TlsServer server(healthy_tls_bodies(), "IP:127.0.0.1");
  ASSERT_TRUE(server.ok());
  TempDir dir;
  std::string bundle = (dir.path() / "bundle.pem").string();
  std::filesystem::copy_file(server.certificate(), bundle);
  FileOpens opens(bundle);
  ASSERT_TRUE(opens.ok());

  RunResult run = run_doctor_with_trust({"SSL_CERT_FILE=" + bundle}, server.url());

  EXPECT_EQ(run.exit_code, 0) << run.out;
  expect_report_lines(run, endpoint_check_lines({}));
  EXPECT_EQ(opens.count(), 1);
}

// A plain-http run makes no TLS connection and leaves the bundle unopened.
TEST(TrustBundleOpens, NoneOverPlainHttp) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  TempDir trust;
  std::string bundle = trust.write("bundle.pem", "");
  FileOpens opens(bundle);
  ASSERT_TRUE(opens.ok());
  RunResult run =
      run_trusting({"SSL_CERT_FILE=" + bundle}, {DOCTOR_BIN, "--base-url", daemon.url()});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(opens.count(), 0);
}

// The size of the big bundle: big enough that reading it takes seconds.
constexpr std::uintmax_t kBigBundleBytes = 400ull * 1024 * 1024;

struct BigBundleCase {
  const char* name;
  // The program and its arguments; "URL" stands for the server's, "BIG" for
  // the bundle, "DIR" for the test's folder.
  std::vector<std::string> command;
  // How the program is given its trust: "file" (SSL_CERT_FILE=BIG),
  // "directory" (SSL_CERT_DIR holding the daemon's hash file, a BIG one;
  // SSL_CERT_FILE empty) or "option" (none but what the command names).
  const char* trust;
  double bound;  // seconds the run may take; 0: not bounded here
  int exit_code;
  // Globs of lines of standard output, or of the file written.
  std::vector<std::string> lines;
  const char* written;  // the file the lines are in, in DIR; nullptr: standard output
};

void PrintTo(const BigBundleCase& c, std::ostream* os) {
  *os << c.name;
}

const BigBundleCase kBigBundleCases[] = {
    {"PluginCaCert",
     {PLUGIN_BIN, "-u", "URL", "-t", "0.5", "--ca-cert", "BIG"},
     "option",
     0.5 + 1,
     2,
     {"[FAIL] /status: HTTP None Deadline reached: the run's time ran out while reading the*"},
     nullptr},
    {"PluginSslCertFile",
     {PLUGIN_BIN, "-u", "URL", "-t", "0.5"},
     "file",
     0.5 + 1,
     2,
     {"[FAIL] /status: HTTP None Deadline reached: the run's time ran out while reading the*"},
     nullptr},
    {"PluginDirectoryFile",
     {PLUGIN_BIN, "-u", "URL", "-t", "0.5"},
     "directory",
     0.5 + 1,
     2,
     {"[FAIL] /status: HTTP None Deadline reached: the run's time ran out while reading the*"},
     nullptr},
    {"WriterDeadline",
     {TEXTFILE_BIN, "--base-url", "URL", "--deadline", "1", "--output", "DIR/zun3.prom"},
     "file",
     1 + 1,
     2,
     {"zun3_doctor_run_deadline_exceeded{base_url=\"URL\"} 1",
      "zun3_doctor_probe_failure_reason{base_url=\"URL\",endpoint=\"/status\",reason=\"deadline\"} "
      "1",
      "zun3_doctor_probe_failure_reason{base_url=\"URL\",endpoint=\"/status\",reason=\"tls\"} 0"},
     "zun3.prom"},
    // Each probe reads the bundle afresh, within its own timeout.
    {"DoctorTimeout",
     {DOCTOR_BIN, "--base-url", "URL", "--timeout", "0.5"},
     "file",
     4 * 0.5 + 1,
     2,
     {"  [FAIL] /status: HTTP None Timed out: the trust bundle BIG was not read within 0.5 seconds",
      "  [FAIL] /metrics: HTTP None Timed out: the trust bundle BIG was not read within 0.5 "
      "seconds"},
     nullptr},
    {"DoctorTimeToReadIt",
     {DOCTOR_BIN, "--base-url", "URL", "--timeout", "60"},
     "file",
     0,
     0,
     {"  [PASS] /status: HTTP 200", "  [PASS] /metrics: HTTP 200"},
     nullptr},
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size()) {
    text.replace(at, key.size(), value);
  }
  return text;
}

// One daemon certificate and the big bundle of it, made once for the suite.
class BigTrustBundle : public testing::TestWithParam<BigBundleCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    std::filesystem::space_info space = std::filesystem::space(dir_->path());
    if (space.available < 2 * kBigBundleBytes) {
      skip_ = "too little free space for a bundle of " + std::to_string(kBigBundleBytes >> 20) +
              " MiB in " + dir_->path().string();
      return;
    }
    certificates_ = new Certificates(dir_->path());
    if (!certificates_->make({"daemon", "/CN=zun3 daemon", "", false, "IP:127.0.0.1"})) {
      skip_ = "the daemon's certificate could not be made";
      return;
    }
    std::string pem = read_file(certificates_->pem("daemon"));
    std::string chunk;
    while (chunk.size() < (1u << 20)) {
      chunk += pem;
    }
    std::ofstream big(big_bundle(), std::ios::binary);
    for (std::uintmax_t written = 0; written < kBigBundleBytes; written += chunk.size()) {
      big.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    if (!big.flush()) {
      skip_ = "the big bundle could not be written in " + dir_->path().string();
    }
  }
  static void TearDownTestSuite() {
    delete certificates_;
    delete dir_;
  }
  void SetUp() override {
    if (!skip_.empty()) {
      GTEST_SKIP() << skip_;
    }
  }

  static std::string big_bundle() { return (dir_->path() / "big.pem").string(); }

  static TempDir* dir_;
  static Certificates* certificates_;
  static std::string skip_;
};

TempDir* BigTrustBundle::dir_ = nullptr;
Certificates* BigTrustBundle::certificates_ = nullptr;
std::string BigTrustBundle::skip_;

TEST_P(BigTrustBundle, ReadWithinTheBound) {
  const BigBundleCase& c = GetParam();
  TlsServer server(healthy_tls_bodies(), certificates_->identity("daemon", ""));
  ASSERT_TRUE(server.ok());
  TempDir dir;
  std::vector<std::string> trust;
  if (std::string(c.trust) == "file") {
    trust.push_back("SSL_CERT_FILE=" + big_bundle());
  } else if (std::string(c.trust) == "directory") {
    RunResult hash = run_program(
        "/usr/bin/env", "env",
        {"openssl", "x509", "-hash", "-noout", "-in", certificates_->pem("daemon")}, 30);
    ASSERT_EQ(hash.exit_code, 0) << hash.err;
    std::filesystem::create_directory(dir.path() / "certs");
    std::filesystem::create_symlink(
        big_bundle(), dir.path() / "certs" / (hash.out.substr(0, hash.out.find('\n')) + ".0"));
    trust.push_back("SSL_CERT_DIR=" + (dir.path() / "certs").string());
    trust.push_back("SSL_CERT_FILE=" + dir.write("empty.pem", ""));
  }
  auto substituted = [&](const std::string& text) {
    return replaced(replaced(replaced(text, "URL", server.url()), "BIG", big_bundle()), "DIR",
                    dir.path().string());
  };
  std::vector<std::string> command;
  for (const std::string& arg : c.command) {
    command.push_back(substituted(arg));
  }

  RunResult run = run_trusting(trust, command, 90);

  if (c.bound > 0) {
    EXPECT_LT(run.seconds, c.bound) << run.out << run.err;
  }
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
  std::string text = c.written ? read_file(dir.path() / c.written) : run.out;
  for (const std::string& line : c.lines) {
    EXPECT_TRUE(has_matching_line(text, substituted(line))) << substituted(line) << "\n" << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, BigTrustBundle, testing::ValuesIn(kBigBundleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e
