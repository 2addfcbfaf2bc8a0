// Cases:
//   changed(): which changes to the files an index was read from it reports
//
//   case                     index of                 then                         changed
//   Untouched                own bundle               nothing                      no
//   BundleReplaced           own bundle               another file renamed over it yes
//   BundleRewrittenSameSize  own bundle               same size, a later mtime     yes
//   BundleRemoved            own bundle               removed                      yes
//   BundleAppeared           own bundle, not there    written                      yes
//   DirectoryEntryAdded      SSL_CERT_DIR             a file added to it           yes
//   DirectoryFileRewritten   SSL_CERT_DIR             its hash file grown          yes
//   DirectoryOtherFileAdded  SSL_CERT_DIR             a file beside the directory  no
//
//   sharing: two sessions in two threads, one index, both verify an https
//   server; a session keeps the index it started with when its bundle is
//   replaced, and an index built again trusts the new file; the
//   directories' certificates are found from memory, the bundle and a FIFO
//   entry named.
#include "probe/tls/trust_index.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "probe/probe_session.h"
#include "probe/shared_trust.h"
#include "support/probe_answers.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

namespace zun3 {
namespace {

using e2e::TempDir;

// SSL_CERT_FILE and SSL_CERT_DIR set for one test, and put back after it.
class TrustEnvironment {
 public:
  TrustEnvironment(const std::string& file, const std::string& dir) {
    for (const char* name : {"SSL_CERT_FILE", "SSL_CERT_DIR"}) {
      const char* value = getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("SSL_CERT_FILE", file.c_str(), 1);
    setenv("SSL_CERT_DIR", dir.c_str(), 1);
  }
  ~TrustEnvironment() {
    for (const auto& [name, value] : saved_) {
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
  }
  TrustEnvironment(const TrustEnvironment&) = delete;
  TrustEnvironment& operator=(const TrustEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The subject hash name OpenSSL's hashed directories give `certificate`.
std::string hash_name(const std::string& certificate) {
  e2e::RunResult hash = e2e::run_program(
      "/usr/bin/env", "env", {"openssl", "x509", "-hash", "-noout", "-in", certificate}, 30);
  EXPECT_EQ(hash.exit_code, 0) << hash.err;
  return hash.out.substr(0, hash.out.find('\n'));
}

constexpr const char* kSomePem =
    "-----BEGIN ZUN3 NOTE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END ZUN3 NOTE-----\n";

enum class Built { own_bundle, own_bundle_absent, directory };

struct ChangeCase {
  const char* name;
  Built built;
  // What the test does to the folder once the index is built: to
  // DIR/bundle.pem or DIR/certs/.
  void (*change)(const TempDir& dir);
  bool changed;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
  *os << c.name;
}

void later_mtime(const std::filesystem::path& path) {
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
}

const ChangeCase kChangeCases[] = {
    {"Untouched", Built::own_bundle, [](const TempDir&) {}, false},
    {"BundleReplaced", Built::own_bundle,
     [](const TempDir& dir) {
       std::string next = dir.write("next.pem", std::string(kSomePem) + kSomePem);
       std::filesystem::rename(next, dir.path() / "bundle.pem");
     },
     true},
    {"BundleRewrittenSameSize", Built::own_bundle,
     [](const TempDir& dir) {
       std::string text = e2e::read_file(dir.path() / "bundle.pem");
       text[text.size() - 2] = 'X';
       dir.write("bundle.pem", text);
       later_mtime(dir.path() / "bundle.pem");
     },
     true},
    {"BundleRemoved", Built::own_bundle,
     [](const TempDir& dir) { std::filesystem::remove(dir.path() / "bundle.pem"); }, true},
    {"BundleAppeared", Built::own_bundle_absent,
     [](const TempDir& dir) { dir.write("bundle.pem", kSomePem); }, true},
    {"DirectoryEntryAdded", Built::directory,
     [](const TempDir& dir) {
       dir.write("certs/0a0b0c0d.0", kSomePem);
       later_mtime(dir.path() / "certs");
     },
     true},
    {"DirectoryFileRewritten", Built::directory,
     [](const TempDir& dir) { dir.write("certs/01234567.0", std::string(kSomePem) + kSomePem); },
     true},
    {"DirectoryOtherFileAdded", Built::directory,
     [](const TempDir& dir) { dir.write("elsewhere.pem", kSomePem); }, false},
};

class TrustIndexChanged : public testing::TestWithParam<ChangeCase> {};

TEST_P(TrustIndexChanged, ReportsChangesToItsFiles) {
  const ChangeCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "certs");
  dir.write("certs/01234567.0", kSomePem);
  std::string bundle = (dir.path() / "bundle.pem").string();
  if (c.built != Built::own_bundle_absent) {
    dir.write("bundle.pem", kSomePem);
  }
  std::shared_ptr<const TrustIndex> index;
  if (c.built == Built::directory) {
    TrustEnvironment environment(bundle, (dir.path() / "certs").string());
    index = TrustIndex::build(std::nullopt);
  } else {
    index = TrustIndex::build(bundle);
  }
  ASSERT_TRUE(index->bundle()) << index->refusal();
  EXPECT_FALSE(index->changed());

  c.change(dir);

  EXPECT_EQ(index->changed(), c.changed);
}

INSTANTIATE_TEST_SUITE_P(Files, TrustIndexChanged, testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One probe of `server`'s /status through a session of its own on `index`.
struct Probed {
  bool ok = false;
  std::string error;
  std::optional<CertificateFacts> certificate;
};

Probed probe(const e2e::TlsServer& server, std::shared_ptr<const TrustIndex> index) {
  ProbeSession session(SessionSettings{.trust_index = std::move(index)});
  HttpRequest request;
  request.url = server.url() + "/status";
  request.host = "127.0.0.1";
  request.https = true;
  request.timeout = 10;
  Result<HttpAnswer> answer = session.get(request);
  return {answer.has_value(), answer ? "" : answer.error(), session.facts().certificate};
}

TEST(TrustIndexShared, TwoSessionsInTwoThreadsVerifyThroughOneIndex) {
  e2e::TlsServer server(e2e::healthy_tls_bodies(), "IP:127.0.0.1");
  ASSERT_TRUE(server.ok());
  std::shared_ptr<const TrustIndex> index = build_trust_index(server.certificate());
  ASSERT_TRUE(index->bundle()) << index->refusal();
  ASSERT_EQ(index->bundle()->size(), 1u);

  Probed first;
  Probed second;
  std::thread one([&] { first = probe(server, index); });
  std::thread two([&] { second = probe(server, index); });
  one.join();
  two.join();

  for (const Probed* probed : {&first, &second}) {
    EXPECT_TRUE(probed->ok) << probed->error;
    ASSERT_TRUE(probed->certificate);
    EXPECT_EQ(probed->certificate->verify, VerifyResult::ok);
  }
  EXPECT_EQ(first.certificate->fingerprint_sha256, second.certificate->fingerprint_sha256);
}

// The bundle replaced under a run's index: the index says so, a session
// made from it still trusts what it read (no file is read again), and an
// index built again trusts the new file, which does not hold the server's
// certificate.
TEST(TrustIndexShared, ARunKeepsTheIndexItStartedWith) {
  e2e::TlsServer server(e2e::healthy_tls_bodies(), "IP:127.0.0.1");
  e2e::TlsServer other(e2e::healthy_tls_bodies(), "IP:127.0.0.1");
  ASSERT_TRUE(server.ok() && other.ok());
  TempDir dir;
  std::string bundle = dir.write("bundle.pem", e2e::read_file(server.certificate()));
  std::shared_ptr<const TrustIndex> index = build_trust_index(bundle);
  EXPECT_FALSE(index->changed());

  std::string next = dir.write("next.pem", e2e::read_file(other.certificate()));
  std::filesystem::rename(next, bundle);

  EXPECT_TRUE(index->changed());
  Probed kept = probe(server, index);
  EXPECT_TRUE(kept.ok) << kept.error;
  std::shared_ptr<const TrustIndex> rebuilt = build_trust_index(bundle);
  EXPECT_FALSE(rebuilt->changed());
  Probed refused = probe(server, rebuilt);
  EXPECT_FALSE(refused.ok);
  ASSERT_TRUE(refused.certificate);
  EXPECT_EQ(refused.certificate->verify, VerifyResult::untrusted);
}

// The system's trust from a hashed directory: its certificate is found in
// the index's memory, and a FIFO entry beside it is named as passed over.
TEST(TrustIndexShared, DirectoryCertificatesFromMemory) {
  e2e::TlsServer server(e2e::healthy_tls_bodies(), "IP:127.0.0.1");
  ASSERT_TRUE(server.ok());
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "certs");
  std::string hash = hash_name(server.certificate());
  std::filesystem::copy_file(server.certificate(), dir.path() / "certs" / (hash + ".0"));
  std::string fifo = (dir.path() / "certs" / "fedcba98.0").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::shared_ptr<const TrustIndex> index;
  {
    TrustEnvironment environment(dir.write("empty.pem", ""), (dir.path() / "certs").string());
    index = TrustIndex::build(std::nullopt);
  }
  EXPECT_EQ(index->bundle()->size(), 0u);
  EXPECT_EQ(index->directory_certificates(), 1u);
  EXPECT_EQ(index->passed_over(),
            "the certificate directory's entry " + fifo + " is not a regular file: passed over");
  std::filesystem::remove_all(dir.path() / "certs");

  Probed probed = probe(server, index);
  EXPECT_TRUE(probed.ok) << probed.error;
  ASSERT_TRUE(probed.certificate);
  EXPECT_EQ(probed.certificate->verify, VerifyResult::ok);
}

// A bundle OpenSSL's loader refuses makes an index all the same: every run
// using it fails with the refusal, naming the file.
TEST(TrustIndexShared, ARefusedBundleFailsEachRunNamingIt) {
  e2e::TlsServer server(e2e::healthy_tls_bodies(), "IP:127.0.0.1");
  ASSERT_TRUE(server.ok());
  TempDir dir;
  std::string bundle = dir.write(
      "bundle.pem", "-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n");
  std::shared_ptr<const TrustIndex> index = build_trust_index(bundle);
  EXPECT_FALSE(index->bundle());
  Probed probed = probe(server, index);
  EXPECT_FALSE(probed.ok);
  EXPECT_NE(probed.error.find("Trust bundle " + bundle + " cannot be used"), std::string::npos)
      << probed.error;
}

}  // namespace
}  // namespace zun3
