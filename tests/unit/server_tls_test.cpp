// Cases:
//   the context of each client_auth_type: the verify mode OpenSSL is given,
//     the client CAs it advertises; of each version range: its bounds, and
//     the security level let down only below TLS 1.2
//   files that cannot be served: a key of another certificate, a key with a
//     passphrase (never asked for), a certificate file holding none, a CA
//     file holding none: each refused naming the file
//   the chain: the certificates after the first sent with it
//   the files watched: unchanged, the same context; a replacement looked at
//     only once a second has passed; a good one makes a new context; a bad
//     one keeps the old and is told once, until the files change again
#include "exporter/server_tls.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/certificates.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zun3 {
namespace {

using e2e::Certificates;
using e2e::TempDir;

// Holds one set of certificates for a whole suite, so that keys are not made anew for each test.
// The suites derived from it run the set-up and tear-down again for themselves on the same static
// members, so a test must not keep paths from an earlier suite.
class ServerTlsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    certificates_ = new Certificates(dir_->path());
    // The result is kept for SetUp, which then fails each test of the suite when the certificates
    // could not be made. The two server certificates differ in subject, which lets a test tell
    // which one is served.
    ok_ = certificates_->make_all({
        {"root", "/CN=Zun3 Unit Root", "", true, "", false, 30},
        {"server", "/CN=one", "root", false, "IP:127.0.0.1", false, 30},
        {"server-two", "/CN=two", "root", false, "IP:127.0.0.1", false, 30},
    });
  }
  static void TearDownTestSuite() {
    // Goes before the folder it was built on.
    delete certificates_;
    delete dir_;
  }
  void SetUp() override { ASSERT_TRUE(ok_); }

  // The least a server needs, a certificate and its own key; everything else keeps its default for
  // the test to change.
  static TlsServerConfig config(const std::string& name = "server") {
    TlsServerConfig tls;
    tls.cert_file = certificates_->pem(name);
    tls.key_file = certificates_->key(name);
    return tls;
  }
  static std::string pem(const std::string& name) { return certificates_->pem(name); }
  static std::string key(const std::string& name) { return certificates_->key(name); }
  static const TempDir& dir() { return *dir_; }

 private:
  static inline TempDir* dir_ = nullptr;
  static inline Certificates* certificates_ = nullptr;
  static inline bool ok_ = false;
};

struct AuthCase {
  const char* name;
  ClientAuth auth;
  // Whether the case sets a client CA file, and so whether one CA name is expected in the
  // advertised list.
  bool names_ca;
  int mode;
};

// SSL_VERIFY_PEER alone asks for a certificate but lets a client without one through; the second
// flag makes it required. The mode is the same for RequestClientCert and VerifyClientCertIfGiven,
// so the test also needs the callback and the CA list to tell them apart.
const AuthCase kAuthCases[] = {
    {"NoClientCert", ClientAuth::no_client_cert, false, SSL_VERIFY_NONE},
    {"RequestClientCert", ClientAuth::request_client_cert, false, SSL_VERIFY_PEER},
    {"RequireAnyClientCert", ClientAuth::require_any_client_cert, false,
     SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT},
    {"VerifyClientCertIfGiven", ClientAuth::verify_client_cert_if_given, true, SSL_VERIFY_PEER},
    {"RequireAndVerifyClientCert", ClientAuth::require_and_verify_client_cert, true,
     SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT},
};

class ServerTlsAuth : public ServerTlsTest, public testing::WithParamInterface<AuthCase> {};

TEST_P(ServerTlsAuth, VerifyModeAndClientCas) {
  TlsServerConfig tls = config();
  tls.client_auth = GetParam().auth;
  if (GetParam().names_ca) {
    tls.client_ca_file = pem("root");
  }
  auto context = make_server_context(tls);
  ASSERT_TRUE(context) << context.error();
  SSL_CTX* ctx = (*context)->native_handle();
  EXPECT_EQ(SSL_CTX_get_verify_mode(ctx), GetParam().mode);
  // A callback that takes any certificate exactly where none is checked.
  const bool checks = GetParam().auth == ClientAuth::verify_client_cert_if_given ||
                      GetParam().auth == ClientAuth::require_and_verify_client_cert;
  // Both sides are booleans: the callback must be null exactly when the right side is true. For
  // RequireAnyClientCert neither part holds, so a callback must be set; for the verifying types it
  // must be null, which leaves OpenSSL's own verdict in force.
  EXPECT_EQ(SSL_CTX_get_verify_callback(ctx) == nullptr,
            checks || GetParam().auth == ClientAuth::no_client_cert);
  STACK_OF(X509_NAME)* names = SSL_CTX_get_client_CA_list(ctx);
  // A null list is counted as 0 by hand, because sk_X509_NAME_num gives -1 for null.
  EXPECT_EQ(names == nullptr ? 0 : sk_X509_NAME_num(names), GetParam().names_ca ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Types, ServerTlsAuth, testing::ValuesIn(kAuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  const char* name;
  TlsVersion min;
  TlsVersion max;
  long min_protocol;
  long max_protocol;
  // True for the ranges that start below TLS 1.2, which OpenSSL 3 can negotiate only at security
  // level 0.
  bool level_zero;
};

const VersionCase kVersionCases[] = {
    {"Defaults", TlsVersion::tls12, TlsVersion::tls13, TLS1_2_VERSION, TLS1_3_VERSION, false},
    {"Tls13Only", TlsVersion::tls13, TlsVersion::tls13, TLS1_3_VERSION, TLS1_3_VERSION, false},
    {"Tls10To12", TlsVersion::tls10, TlsVersion::tls12, TLS1_VERSION, TLS1_2_VERSION, true},
    {"Tls11Only", TlsVersion::tls11, TlsVersion::tls11, TLS1_1_VERSION, TLS1_1_VERSION, true},
};

class ServerTlsVersions : public ServerTlsTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(ServerTlsVersions, BoundsAndSecurityLevel) {
  TlsServerConfig tls = config();
  tls.min_version = GetParam().min;
  tls.max_version = GetParam().max;
  auto context = make_server_context(tls);
  ASSERT_TRUE(context) << context.error();
  SSL_CTX* ctx = (*context)->native_handle();
  EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx), GetParam().min_protocol);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx), GetParam().max_protocol);
  // Compares only whether the level is 0, since the default level depends on how OpenSSL was
  // built.
  EXPECT_EQ(SSL_CTX_get_security_level(ctx) == 0, GetParam().level_zero);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ServerTlsVersions, testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadFilesCase {
  const char* name;
  std::string cert;  // file names in the certificates' folder; "!" + text: a file of it
  std::string key;
  std::string ca;  // "" for none
  // Text sought anywhere in the error. It starts at the file's name, because the folder before it
  // is temporary and changes with each run.
  std::string said;
};

const BadFilesCase kBadFilesCases[] = {
    {"KeyOfAnotherCertificate", "server.pem", "server-two.key", "",
     "server-two.key: not the key of the certificate in"},
    {"CertificateFileHoldsAKey", "server.key", "server.key", "",
     "server.key: holds no PEM certificate"},
    {"KeyFileHoldsACertificate", "server.pem", "server.pem", "",
     "server.pem: holds no PEM private key without a passphrase"},
    {"KeyWithAPassphrase", "server.pem", "!encrypted", "",
     "encrypted.key: holds no PEM private key without a passphrase"},
    {"CaFileHoldsNoCertificate", "server.pem", "server.key", "server.key",
     "server.key: holds no PEM certificate"},
    {"BrokenCertificate", "!broken", "server.key", "", "broken.key: "},
};

class ServerTlsBadFiles : public ServerTlsTest, public testing::WithParamInterface<BadFilesCase> {};

TEST_P(ServerTlsBadFiles, RefusedNamingTheFile) {
  const BadFilesCase& c = GetParam();
  TempDir own;
  // Turns a table entry into a path. Files made for one case go into its own folder, so the
  // certificates shared by the suite stay as they were.
  auto path = [&](const std::string& name) -> std::string {
    if (name == "!encrypted") {
      std::string file = (own.path() / "encrypted.key").string();
      e2e::RunResult run = e2e::run_program(
          "/usr/bin/openssl", "openssl",
          {"pkey", "-in", key("server"), "-aes256", "-passout", "pass:secret", "-out", file}, 30);
      // EXPECT rather than ASSERT, as a fatal assertion returns without a value and cannot be used
      // in a lambda that returns a string.
      EXPECT_EQ(run.exit_code, 0) << run.err;
      return file;
    }
    if (name == "!broken") {
      return own.write("broken.key",
                       "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    }
    return (dir().path() / name).string();
  };
  TlsServerConfig tls;
  tls.cert_file = path(c.cert);
  tls.key_file = path(c.key);
  if (!c.ca.empty()) {
    // The CA file is set together with a mode that verifies against it.
    tls.client_auth = ClientAuth::verify_client_cert_if_given;
    tls.client_ca_file = path(c.ca);
  }
  auto context = make_server_context(tls);
  ASSERT_FALSE(context);
  EXPECT_NE(context.error().find(c.said), std::string::npos) << context.error();
  EXPECT_EQ(context.error().find('\n'), std::string::npos) << context.error();
  // OpenSSL's error queue belongs to the thread, so an entry left behind by a refusal could be
  // taken for the failure of a later, unrelated call.
  EXPECT_EQ(ERR_peek_error(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, ServerTlsBadFiles, testing::ValuesIn(kBadFilesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTlsTest, TheChainAfterTheFirstCertificateIsSentWithIt) {
  TempDir own;
  std::string chain =
      own.write("chain.pem", e2e::read_file(pem("server")) + e2e::read_file(pem("root")));
  TlsServerConfig tls = config();
  tls.cert_file = chain;
  auto context = make_server_context(tls);
  ASSERT_TRUE(context) << context.error();
  STACK_OF(X509)* extra = nullptr;
  ASSERT_EQ(SSL_CTX_get0_chain_certs((*context)->native_handle(), &extra), 1);
  ASSERT_NE(extra, nullptr);
  // The file holds two certificates, but the first is the server's own and is not part of this
  // list, which leaves the root. The list is borrowed from the context and must not be freed.
  EXPECT_EQ(sk_X509_num(extra), 1);
}

// Replaces `to` by `from`'s bytes or `text`, renamed over it.
void replace(const std::string& to, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the rename. The rename swaps the file in one step, and a reader sees the old content or
  // the new, never a part.
  std::ofstream(to + ".new") << bytes;
  std::filesystem::rename(to + ".new", to);
}

// The test passes the time in, so seconds go by without sleeping. The looks at the files fall at
// t, +2, +4, +6, +8 and +10 seconds; the call at +2.5 comes too soon after the one at +2.
TEST_F(ServerTlsTest, ReplacedFilesMakeANewContextABadOneIsToldOnce) {
  TempDir own;
  const std::string cert = (own.path() / "served.pem").string();
  const std::string served_key = (own.path() / "served.key").string();
  replace(cert, e2e::read_file(pem("server")));
  replace(served_key, e2e::read_file(key("server")));
  TlsServerConfig tls;
  tls.cert_file = cert;
  tls.key_file = served_key;
  // Declared before the loaded object, whose callback refers to it, and so destroyed after it.
  std::vector<std::string> warnings;
  auto loaded = ServerTls::load(tls, [&](std::string_view why) { warnings.emplace_back(why); });
  ASSERT_TRUE(loaded) << loaded.error();
  ServerTls& served = **loaded;
  auto t = ServerTls::Clock::now();
  auto first = served.for_new_connection(t);
  EXPECT_EQ(served.for_new_connection(t + std::chrono::seconds(2)), first);

  replace(cert, e2e::read_file(pem("server-two")));
  replace(served_key, e2e::read_file(key("server-two")));
  // Not looked at again within a second of the last look.
  EXPECT_EQ(served.for_new_connection(t + std::chrono::milliseconds(2500)), first);
  // Two seconds after the last look, so both replaced files are read now, as a matching pair.
  auto second = served.for_new_connection(t + std::chrono::seconds(4));
  EXPECT_NE(second, first);
  EXPECT_EQ(served.generation(), 2u);
  X509* leaf = SSL_CTX_get0_certificate(second->native_handle());
  ASSERT_NE(leaf, nullptr);
  char subject[64];
  X509_NAME_oneline(X509_get_subject_name(leaf), subject, sizeof subject);
  EXPECT_STREQ(subject, "/CN=two");

  // Half a replacement: the certificate without its key.
  replace(cert, e2e::read_file(pem("server")));
  // The certificate is now "server" while the key is still that of "server-two", so the pair is
  // refused and the old context stays. The next call looks again at the same files and must not
  // add a second warning.
  EXPECT_EQ(served.for_new_connection(t + std::chrono::seconds(6)), second);
  EXPECT_EQ(served.for_new_connection(t + std::chrono::seconds(8)), second);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("served.key: not the key of the certificate in"), std::string::npos)
      << warnings[0];
  // Its key after it: taken.
  replace(served_key, e2e::read_file(key("server")));
  auto third = served.for_new_connection(t + std::chrono::seconds(10));
  EXPECT_NE(third, second);
  // 3 and not 4: the refused pair did not count as a generation.
  EXPECT_EQ(served.generation(), 3u);
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace zun3
