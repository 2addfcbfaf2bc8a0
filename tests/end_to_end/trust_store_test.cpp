// The run's trust store, as the doctor's runs show it: the trust bundle is
// read once a run, on its first TLS connection and never without one, and a
// private CA is found in a hashed directory as other OpenSSL programs find it.
// The layouts of trust on disk, compared with curl's verdicts, are
// trust_layouts_test's.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_daemon_child.h"
#include "support/file_opens.h"
#include "support/probe_answers.h"
#include "support/process.h"
#include "support/temp_dir.h"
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

}  // namespace
}  // namespace zun3::e2e
