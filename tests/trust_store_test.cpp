// The run's trust store, end to end: the doctor against `openssl s_server`
// presenting certificates made for each case, its trust given as a hashed
// certificate directory (SSL_CERT_DIR), as a bundle file (SSL_CERT_FILE), or
// split between the two. A case verifies or fails alike in every mode; the
// bundle is opened once when the directories do not hold the chain's trust
// anchor, and not at all when they do.
//
// case              daemon presents          split: directory | bundle  verdict
// self-signed       its own certificate      the certificate  | -       verifies
// private root      a leaf of the root       root             | root    verifies
// intermediate      leaf and intermediate    root             | other   verifies
// root in bundle    a leaf of the root       other            | root    verifies, bundle read
// re-keyed root     a leaf of the new key    old key          | new key verifies, bundle read
// intermediate in   a leaf of the            root             | inter-  verifies, bundle read
//   bundle only       intermediate alone                        mediate
// leaf trusted      a leaf of the root       other            | the     verifies, bundle read
//   itself                                                        leaf    (partial chain)
// untrusted         a leaf of a root nowhere root             | other   fails
// expired           an expired leaf of root  root             | other   fails
// wrong name        root's leaf, other name  root             | other   fails
//
// The old and new keys of the re-keyed root carry one name. Modes: the
// directory holding all the case trusts, with an empty bundle or with
// OpenSSL's default one (opens not counted); the bundle holding it all, with
// OpenSSL's default directory; the split above.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/certificates.h"
#include "support/daemon_answers.h"
#include "support/file_opens.h"
#include "support/process.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"
#include "support/text_match.h"
#include "support/tls_server.h"

namespace zun3::e2e {
namespace {

CertificateRecipe root(const std::string& name, const std::string& common_name) {
  return {name, "/CN=" + common_name, "", true, "", false};
}

// A server certificate for 127.0.0.1 unless `alt_names` says otherwise.
CertificateRecipe server(const std::string& name, const std::string& issuer, bool expired = false,
                         const std::string& alt_names = "IP:127.0.0.1") {
  return {name, "/CN=zun3 daemon", issuer, false, alt_names, expired};
}

// The certificates the cases draw on, each issuer before what it issued.
const std::vector<CertificateRecipe> kCertificates = {
    server("self-signed", ""),
    root("root", "Zun3 Test Root"),
    server("leaf", "root"),
    {"intermediate", "/CN=Zun3 Test Intermediate", "root", true, "", false},
    server("intermediate-leaf", "intermediate"),
    root("unrelated", "Zun3 Unrelated Root"),
    root("old-root", "Zun3 Re-keyed Root"),
    root("new-root", "Zun3 Re-keyed Root"),
    server("re-keyed-leaf", "new-root"),
    root("stranger-root", "Zun3 Stranger Root"),
    server("stranger-leaf", "stranger-root"),
    server("expired-leaf", "root", true),
    server("elsewhere-leaf", "root", false, "DNS:elsewhere.example"),
};

// How each probe fails: globs of the message.
constexpr const char* kUntrusted = "*certificate*unable to get local issuer certificate*";
constexpr const char* kExpired = "*certificate*has expired*";
constexpr const char* kWrongName = "*certificate*'127.0.0.1'*";

struct TrustCase {
  const char* name;
  const char* presents;                // the daemon's certificate
  const char* chain;                   // sent after it; "" none
  std::vector<std::string> directory;  // split: in the directory
  std::vector<std::string> bundle;     // split: in the bundle
  // What each probe fails with; "" when the chain verifies.
  const char* failure;
  // Bundle opens with everything in the directory, and split.
  int opens_directory;
  int opens_split;
};

const TrustCase kCases[] = {
    {"SelfSigned", "self-signed", "", {"self-signed"}, {}, "", 0, 0},
    {"PrivateRoot", "leaf", "", {"root"}, {"root"}, "", 0, 0},
    {"Intermediate", "intermediate-leaf", "intermediate", {"root"}, {"unrelated"}, "", 0, 0},
    {"RootInBundleOnly", "leaf", "", {"unrelated"}, {"root"}, "", 0, 1},
    {"ReKeyedRoot", "re-keyed-leaf", "", {"old-root"}, {"new-root"}, "", 0, 1},
    {"IntermediateInBundleOnly", "intermediate-leaf", "", {"root"}, {"intermediate"}, "", 0, 1},
    {"LeafTrustedItself", "leaf", "", {"unrelated"}, {"leaf"}, "", 0, 1},
    {"Untrusted", "stranger-leaf", "", {"root"}, {"unrelated"}, kUntrusted, 1, 1},
    {"Expired", "expired-leaf", "", {"root"}, {"unrelated"}, kExpired, 0, 0},
    {"WrongName", "elsewhere-leaf", "", {"root"}, {"unrelated"}, kWrongName, 0, 0},
};

enum class Mode { directory, directory_default_bundle, bundle, split };

// Makes the certificates named, their issuers first; false when openssl fails.
bool make_with_issuers(Certificates& made, std::vector<std::string> names) {
  std::set<std::string> wanted;
  while (!names.empty()) {
    std::string name = names.back();
    names.pop_back();
    if (!name.empty() && wanted.insert(name).second) {
      auto recipe = std::find_if(kCertificates.begin(), kCertificates.end(),
                                 [&](const CertificateRecipe& s) { return s.name == name; });
      names.push_back(recipe->issuer);
    }
  }
  for (const CertificateRecipe& recipe : kCertificates) {
    if (wanted.count(recipe.name) != 0 && !made.make(recipe)) {
      return false;
    }
  }
  return true;
}

// Bundle opens by one run of the doctor against `url`, trust given as `mode`
// says; -1 when OpenSSL's default bundle is the one read.
int bundle_opens(const TrustCase& c, Mode mode, const Certificates& made, const std::string& url) {
  TempDir trust;
  std::vector<std::string> in_directory = c.directory, in_bundle = c.bundle;
  if (mode != Mode::split) {
    in_directory.insert(in_directory.end(), in_bundle.begin(), in_bundle.end());
    in_bundle.clear();
  }
  if (mode == Mode::bundle) {
    std::swap(in_directory, in_bundle);
  }
  std::string dir = (trust.path() / "certs").string();
  std::string bundle = (trust.path() / "bundle.pem").string();
  EXPECT_TRUE(made.hashed_directory(dir, in_directory));
  made.bundle(bundle, in_bundle);
  FileOpens opens(bundle);
  EXPECT_TRUE(opens.ok());

  std::vector<std::string> trusted;
  if (mode != Mode::bundle) {
    trusted.push_back("SSL_CERT_DIR=" + dir);
  }
  if (mode != Mode::directory_default_bundle) {
    trusted.push_back("SSL_CERT_FILE=" + bundle);
  }
  RunResult run = run_trusting(trusted, {DOCTOR_BIN, "--base-url", url, "--timeout", "5"});

  std::string failure = c.failure;
  EXPECT_EQ(run.exit_code, failure.empty() ? 0 : 2) << run.out << run.err;
  for (const std::string& endpoint : kEndpoints) {
    EXPECT_TRUE(has_matching_line(run.out, failure.empty()
                                               ? "  [PASS] " + endpoint + ": HTTP 200"
                                               : "  [FAIL] " + endpoint + ": HTTP None " + failure))
        << run.out;
  }
  return mode == Mode::directory_default_bundle ? -1 : opens.count();
}

void PrintTo(const TrustCase& c, std::ostream* os) {
  *os << c.name;
}

class TrustTable : public ::testing::TestWithParam<TrustCase> {};

TEST_P(TrustTable, SameVerdictFromDirectoryAndBundle) {
  const TrustCase& c = GetParam();
  TempDir folder;
  Certificates made(folder.path());
  std::vector<std::string> needed = c.directory;
  needed.insert(needed.end(), c.bundle.begin(), c.bundle.end());
  needed.insert(needed.end(), {c.presents, c.chain});
  ASSERT_TRUE(make_with_issuers(made, needed));
  TlsServer server(healthy_files(), made.identity(c.presents, c.chain));
  ASSERT_TRUE(server.ok());

  {
    SCOPED_TRACE("everything in the directory, an empty bundle");
    EXPECT_EQ(bundle_opens(c, Mode::directory, made, server.url()), c.opens_directory);
  }
  {
    SCOPED_TRACE("everything in the directory, OpenSSL's default bundle");
    bundle_opens(c, Mode::directory_default_bundle, made, server.url());
  }
  {
    SCOPED_TRACE("everything in the bundle, OpenSSL's default directory");
    EXPECT_EQ(bundle_opens(c, Mode::bundle, made, server.url()), 1);
  }
  {
    SCOPED_TRACE("split between directory and bundle");
    EXPECT_EQ(bundle_opens(c, Mode::split, made, server.url()), c.opens_split);
  }
}

INSTANTIATE_TEST_SUITE_P(Https, TrustTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e
