// The run's trust store, end to end: the doctor against `openssl s_server`
// presenting certificates made for each case, its trust given as a hashed
// certificate directory (SSL_CERT_DIR), as a bundle file (SSL_CERT_FILE), or
// split between the two. A case verifies or fails alike in every mode; the
// bundle is opened once in each, whether or not the chain needs it.
//
// case              daemon presents          split: directory | bundle  verdict
// self-signed       its own certificate      the certificate  | -       verifies
// private root      a leaf of the root       root             | root    verifies
// intermediate      leaf and intermediate    root             | other   verifies
// root in bundle    a leaf of the root       other            | root    verifies
// re-keyed root     a leaf of the new key    old key          | new key verifies
// intermediate in   a leaf of the            root             | inter-  verifies
//   bundle only       intermediate alone                        mediate
// leaf trusted      a leaf of the root       other            | the     verifies
//   itself                                                        leaf    (partial chain)
// untrusted         a leaf of a root nowhere root             | other   fails
// expired           an expired leaf of root  root             | other   fails
// wrong name        root's leaf, other name  root             | other   fails
//
// The old and new keys of the re-keyed root carry one name. Modes: the
// directory holding all the case trusts, with an empty bundle or with
// OpenSSL's default one (opens not counted); the bundle holding it all, with
// OpenSSL's default directory; the split above.
//
// Then the differential table: each layout of a directory and a bundle given
// to the doctor (SSL_CERT_DIR, SSL_CERT_FILE) and to curl (--capath,
// --cacert) against one server; the doctor's verdict must be curl's, which
// the table also states, so that a layout both refuse for a reason of the
// test's own shows. The server sends leaf + intermediate under R unless said.
//
// layout                       directory    bundle                        curl
// bundle only                  other        R                             accepts
// directory only               R            other                         accepts
// both                         R            R                             accepts
// re-keyed root in directory   R (new key)  R (old key); chain: new key   refuses: issuer
// re-keyed root in bundle      R (old key)  R (new key); chain: new key   accepts
// rejecting R in bundle        R            R, TRUSTED, rejects servers   refuses: rejected
// rejecting R in directory     R, rejecting R                             accepts
// trusting R in bundle         other        R, TRUSTED, trusts servers    accepts
// trusting R in directory      R, trusting  other                         accepts
// intermediate only in bundle  R            intermediate; leaf sent alone accepts
// undecodable entry used       R            R, a length byte changed      refuses: bundle
// undecodable entry unused     R            other changed, R              refuses: bundle
// encryption headers           R            R with Proc-Type, DEK-Info    refuses: bundle
// CRLF line ends               other        R, CRLF                       accepts
// text before the first block  other        text, R                       accepts
// a CRL in the bundle          other        R, a CRL of R                 accepts
// empty bundle                 R            (empty file)                  refuses: bundle
//
// The one layout where the doctor concludes otherwise: an empty bundle (or
// none at all) adds nothing, as OpenSSL's default store treats it, so the
// directory's R verifies; curl refuses any --cacert file without a
// certificate.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/certificates.h"
#include "support/daemon_answers.h"
#include "support/fake_daemon_child.h"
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
};

const TrustCase kCases[] = {
    {"SelfSigned", "self-signed", "", {"self-signed"}, {}, ""},
    {"PrivateRoot", "leaf", "", {"root"}, {"root"}, ""},
    {"Intermediate", "intermediate-leaf", "intermediate", {"root"}, {"unrelated"}, ""},
    {"RootInBundleOnly", "leaf", "", {"unrelated"}, {"root"}, ""},
    {"ReKeyedRoot", "re-keyed-leaf", "", {"old-root"}, {"new-root"}, ""},
    {"IntermediateInBundleOnly", "intermediate-leaf", "", {"root"}, {"intermediate"}, ""},
    {"LeafTrustedItself", "leaf", "", {"unrelated"}, {"leaf"}, ""},
    {"Untrusted", "stranger-leaf", "", {"root"}, {"unrelated"}, kUntrusted},
    {"Expired", "expired-leaf", "", {"root"}, {"unrelated"}, kExpired},
    {"WrongName", "elsewhere-leaf", "", {"root"}, {"unrelated"}, kWrongName},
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
    EXPECT_EQ(bundle_opens(c, Mode::directory, made, server.url()), 1);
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
    EXPECT_EQ(bundle_opens(c, Mode::split, made, server.url()), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Https, TrustTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The certificates of the differential table: R, an intermediate and a leaf
// under it; the same again under R re-keyed; R with trust settings.
const std::vector<CertificateRecipe> kLayoutCertificates = {
    root("root", "Zun3 Test Root"),
    {"intermediate", "/CN=Zun3 Test Intermediate", "root", true, "", false},
    server("leaf", "intermediate"),
    root("new-root", "Zun3 Test Root"),
    {"new-intermediate", "/CN=Zun3 Test Intermediate", "new-root", true, "", false},
    server("new-leaf", "new-intermediate"),
    root("unrelated", "Zun3 Unrelated Root"),
};

bool run_openssl(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"openssl"};
  command.insert(command.end(), args.begin(), args.end());
  RunResult run = run_program("/usr/bin/env", "env", command, 30);
  EXPECT_EQ(run.exit_code, 0) << "openssl " << args.front() << ": " << run.err;
  return run.exit_code == 0;
}

// Makes the layout certificates, "root-rejected" and "root-trusted" (R as
// a TRUSTED CERTIFICATE rejecting or trusting TLS servers) and "root-crl"
// (an empty CRL of R, as a PEM file).
bool make_layout_certificates(Certificates& made, const std::filesystem::path& dir) {
  if (!made.make_all(kLayoutCertificates)) {
    return false;
  }
  for (const auto& [name, setting] :
       {std::pair{"root-rejected", "-addreject"}, std::pair{"root-trusted", "-addtrust"}}) {
    if (!run_openssl({"x509", "-in", made.pem("root"), setting, "serverAuth", "-trustout", "-out",
                      made.pem(name)})) {
      return false;
    }
  }
  std::filesystem::path issued = dir / "crl";
  std::filesystem::create_directories(issued);
  std::ofstream(issued / "index").close();
  std::string config = (issued / "ca.cnf").string();
  std::ofstream(config) << "[ca]\ndefault_ca = test\n[test]\n"
                        << "database = " << (issued / "index").string() << "\n"
                        << "default_md = sha256\ndefault_crl_days = 1\n";
  return run_openssl({"ca", "-gencrl", "-config", config, "-cert", made.pem("root"), "-keyfile",
                      made.key("root"), "-out", made.pem("root-crl")});
}

// The certificate of the PEM file `pem` with the length of its
// TBSCertificate one more than it is, as a CERTIFICATE block.
std::string length_changed(const std::string& pem, const std::filesystem::path& dir) {
  std::string der_file = (dir / "changed.der").string();
  std::string base64_file = (dir / "changed.b64").string();
  if (!run_openssl({"x509", "-in", pem, "-outform", "DER", "-out", der_file})) {
    return "";
  }
  std::string der = read_file(der_file);
  // SEQUENCE, two length bytes; the TBSCertificate, two length bytes.
  EXPECT_EQ(der.substr(0, 2), "\x30\x82");
  EXPECT_EQ(der.substr(4, 2), "\x30\x82");
  der[7] = static_cast<char>(der[7] + 1);
  std::ofstream(der_file, std::ios::binary) << der;
  if (!run_openssl({"base64", "-in", der_file, "-out", base64_file})) {
    return "";
  }
  return "-----BEGIN CERTIFICATE-----\n" + read_file(base64_file) + "-----END CERTIFICATE-----\n";
}

// One entry of a layout's bundle: a certificate's name, or a form of one:
// "broken:NAME" (a length byte changed), "headers:NAME" (encryption headers),
// "crlf:NAME" (CRLF line ends); "text" is a line of text, "root-crl" a CRL.
std::string bundle_entry(const std::string& entry, const Certificates& made,
                         const std::filesystem::path& dir) {
  size_t colon = entry.find(':');
  if (entry == "text") {
    return "The trust of a test\n";
  }
  if (colon == std::string::npos) {
    return read_file(made.pem(entry));
  }
  std::string form = entry.substr(0, colon);
  std::string pem = read_file(made.pem(entry.substr(colon + 1)));
  if (form == "broken") {
    return length_changed(made.pem(entry.substr(colon + 1)), dir);
  }
  if (form == "headers") {
    size_t body = pem.find('\n') + 1;
    return pem.insert(body,
                      "Proc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,"
                      "00112233445566778899AABBCCDDEEFF\n\n");
  }
  EXPECT_EQ(form, "crlf");
  for (size_t at = 0; (at = pem.find('\n', at)) != std::string::npos; at += 2) {
    pem.insert(at, "\r");
  }
  return pem;
}

// What a client concluded of a layout.
constexpr const char* kAccepts = "accepts";
constexpr const char* kBundleRefused = "bundle refused";

struct LayoutCase {
  const char* name;
  const char* presents;  // the server's leaf, its chain sent after it ("" none)
  const char* chain;
  std::vector<std::string> directory;
  std::vector<std::string> bundle;  // entries as bundle_entry reads them
  // What curl concludes: kAccepts, kBundleRefused or its certificate problem.
  const char* curl;
  // What the doctor concludes where it departs from curl; null: curl's.
  const char* doctor = nullptr;
};

// clang-format off
const LayoutCase kLayouts[] = {
    {"BundleOnly",          "leaf",     "intermediate",     {"unrelated"},     {"root"},              kAccepts},
    {"DirectoryOnly",       "leaf",     "intermediate",     {"root"},          {"unrelated"},         kAccepts},
    {"Both",                "leaf",     "intermediate",     {"root"},          {"root"},              kAccepts},
    {"ReKeyedInDirectory",  "new-leaf", "new-intermediate", {"new-root"},      {"root"},              "unable to get local issuer certificate"},
    {"ReKeyedInBundle",     "new-leaf", "new-intermediate", {"root"},          {"new-root"},          kAccepts},
    {"RejectingInBundle",   "leaf",     "intermediate",     {"root"},          {"root-rejected"},     "certificate rejected"},
    {"RejectingInDirectory", "leaf",    "intermediate",     {"root-rejected"}, {"root"},              kAccepts},
    {"TrustingInBundle",    "leaf",     "intermediate",     {"unrelated"},     {"root-trusted"},      kAccepts},
    {"TrustingInDirectory", "leaf",     "intermediate",     {"root-trusted"},  {"unrelated"},         kAccepts},
    {"IntermediateInBundleOnly", "leaf", "",                {"root"},          {"intermediate"},      kAccepts},
    {"UndecodableUsed",     "leaf",     "intermediate",     {"root"},          {"broken:root"},       kBundleRefused},
    {"UndecodableUnused",   "leaf",     "intermediate",     {"root"},          {"broken:unrelated", "root"}, kBundleRefused},
    {"EncryptionHeaders",   "leaf",     "intermediate",     {"root"},          {"headers:root"},      kBundleRefused},
    {"CrlfLineEnds",        "leaf",     "intermediate",     {"unrelated"},     {"crlf:root"},         kAccepts},
    {"TextBeforeFirstBlock", "leaf",    "intermediate",     {"unrelated"},     {"text", "root"},      kAccepts},
    {"CrlInBundle",         "leaf",     "intermediate",     {"unrelated"},     {"root", "root-crl"},  kAccepts},
    {"EmptyBundle",         "leaf",     "intermediate",     {"root"},          {},                    kBundleRefused, kAccepts},
};
// clang-format on

// curl's conclusion from its exit status and message.
std::string curl_verdict(const RunResult& run) {
  const std::string problem = "SSL certificate problem: ";
  size_t at = run.err.find(problem);
  if (run.exit_code == 0) {
    return kAccepts;
  }
  if (run.exit_code == 77) {  // CURLE_SSL_CACERT_BADFILE
    return kBundleRefused;
  }
  if (at == std::string::npos) {
    return "exit " + std::to_string(run.exit_code) + ": " + run.err;
  }
  std::string reason = run.err.substr(at + problem.size());
  return reason.substr(0, reason.find_first_of("\r\n"));
}

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class TrustLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TrustLayout, DoctorConcludesAsCurl) {
  const LayoutCase& c = GetParam();
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(make_layout_certificates(made, folder.path()));
  TlsServer server(healthy_files(), made.identity(c.presents, c.chain));
  ASSERT_TRUE(server.ok());
  TempDir trust;
  std::string dir = (trust.path() / "certs").string();
  ASSERT_TRUE(made.hashed_directory(dir, c.directory));
  std::string bundle_text;
  for (const std::string& entry : c.bundle) {
    bundle_text += bundle_entry(entry, made, folder.path());
  }
  std::string bundle = trust.write("bundle.pem", bundle_text);

  RunResult curl = run_trusting(
      {}, {"curl", "--silent", "--show-error", "--noproxy", "*", "--output", "/dev/null",
           "--cacert", bundle, "--capath", dir, server.url() + "/status"});
  EXPECT_EQ(curl_verdict(curl), c.curl) << "curl's verdict is not the one the layout is for";
  const std::string verdict = c.doctor ? c.doctor : curl_verdict(curl);

  RunResult run = run_trusting({"SSL_CERT_DIR=" + dir, "SSL_CERT_FILE=" + bundle},
                               {DOCTOR_BIN, "--base-url", server.url(), "--timeout", "5"});
  std::string line = "  [FAIL] {endpoint}: HTTP None SSL certificate problem: " + verdict + "*";
  if (verdict == kAccepts) {
    line = "  [PASS] {endpoint}: HTTP 200";
  } else if (verdict == kBundleRefused) {
    line = "  [FAIL] {endpoint}: HTTP None Trust bundle " + bundle + " cannot be used: *";
  }
  EXPECT_EQ(run.exit_code, verdict == kAccepts ? 0 : 2) << run.out << run.err;
  for (const std::string& endpoint : kEndpoints) {
    std::string expected = line;
    expected.replace(expected.find("{endpoint}"), 10, endpoint);
    EXPECT_TRUE(has_matching_line(run.out, expected)) << expected << "\n" << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(AsCurl, TrustLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO where a trust file belongs (a hung network mount blocks alike): the
// plugin's --ca-cert, the bundle SSL_CERT_FILE names, or the file of the
// daemon's subject hash in SSL_CERT_DIR. Opened without blocking, it is
// refused as not a regular file, naming it, and the run keeps its bound.
// The plugin's details are cut short: the doctor's report names the
// directory's entry whole.
enum class FifoPlace { ca_cert, bundle, directory };
enum class FifoProgram { plugin, writer, doctor };

struct FifoCase {
  const char* name;
  FifoPlace place;
  FifoProgram program;  // -t 2, --deadline 2, --timeout 2
  const char* words;    // what the output says of the FIFO, before its path
  bool whole;           // the path and "not a regular file" follow the words
};

void PrintTo(const FifoCase& c, std::ostream* os) {
  *os << c.name;
}

const FifoCase kFifoCases[] = {
    {"PluginCaCert", FifoPlace::ca_cert, FifoProgram::plugin, "cannot read the --ca-cert file ",
     true},
    {"PluginBundle", FifoPlace::bundle, FifoProgram::plugin, "Trust bundle ", true},
    {"PluginDirectoryEntry", FifoPlace::directory, FifoProgram::plugin,
     "the certificate directory's entry ", false},
    {"WriterBundle", FifoPlace::bundle, FifoProgram::writer, nullptr, false},
    {"WriterDirectoryEntry", FifoPlace::directory, FifoProgram::writer, nullptr, false},
    {"DoctorDirectoryEntry", FifoPlace::directory, FifoProgram::doctor,
     "the certificate directory's entry ", true},
};

class TrustFifo : public ::testing::TestWithParam<FifoCase> {};

TEST_P(TrustFifo, IsRefusedWithinTheBound) {
  const FifoCase& c = GetParam();
  TlsServer server(healthy_files(), "IP:127.0.0.1");
  ASSERT_TRUE(server.ok());
  TempDir folder;
  std::filesystem::path dir = folder.path() / "certs";
  std::filesystem::create_directory(dir);
  std::string fifo = (folder.path() / "bundle.pem").string();
  if (c.place == FifoPlace::directory) {
    RunResult hash = run_program("/usr/bin/openssl", "openssl",
                                 {"x509", "-hash", "-noout", "-in", server.certificate()}, 30);
    ASSERT_EQ(hash.exit_code, 0) << hash.err;
    fifo = (dir / (hash.out.substr(0, hash.out.find('\n')) + ".0")).string();
  }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> trust = {"SSL_CERT_DIR=" + dir.string()};
  if (c.place == FifoPlace::bundle) {
    trust.push_back("SSL_CERT_FILE=" + fifo);
  } else {
    trust.push_back("SSL_CERT_FILE=" + folder.write("empty.pem", ""));
  }
  std::vector<std::string> command;
  std::string output = (folder.path() / "zun3.prom").string();
  switch (c.program) {
    case FifoProgram::writer:
      command = {TEXTFILE_BIN, "--base-url", server.url(), "--deadline", "2", "--output", output};
      break;
    case FifoProgram::doctor:
      command = {DOCTOR_BIN, "--base-url", server.url(), "--timeout", "2"};
      break;
    case FifoProgram::plugin:
      command = {PLUGIN_BIN, "-u", server.url(), "-t", "2"};
      if (c.place == FifoPlace::ca_cert) {
        command.insert(command.end(), {"--ca-cert", fifo});
      }
      break;
  }
  RunResult run = run_trusting(trust, command, 20);
  EXPECT_LT(run.seconds, 2 + 3.0) << run.out << run.err;
  if (c.program == FifoProgram::writer) {
    EXPECT_EQ(run.exit_code, 2) << run.err;
    std::string text = read_file(output);
    EXPECT_NE(text.find("check=\"/status\",state=\"FAIL\"} 1\n"), std::string::npos) << text;
    return;
  }
  EXPECT_EQ(run.exit_code, c.place == FifoPlace::ca_cert ? 3 : 2) << run.out;
  std::string words = c.words;
  if (c.whole) {
    words += fifo + (c.place == FifoPlace::directory ? " is not a regular file" : "");
    EXPECT_NE(run.out.find("not a regular file"), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find(words), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Places, TrustFifo, ::testing::ValuesIn(kFifoCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e
