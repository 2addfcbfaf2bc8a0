// Cases, each against the real zun3-doctor-exporter given --web.config.file,
// started as support/exporter_child.h starts it, asked with curl and openssl
// s_client:
//   client_auth_type: each type against no client certificate, one issued by
//     client_ca_file and a stranger's: taken or refused as the type says
//   min_version and max_version: a client offering one version is taken
//     only within them; TLS10 itself served when asked for
//   a replaced certificate and key are served to the next connections
//     without a restart; a replacement that does not load keeps the one in
//     force and is logged once
//   start: a web configuration that cannot be served is refused (64) naming
//     the file and what is wrong, a password hash never quoted
//   basic_auth_users: without a user and password that verify, 401 with
//     WWW-Authenticate before anything else of the request counts (its path,
//     method, query, target or body); with them, the path's own refusals in
//     their order; each refusal counted, the password in no log or answer;
//     over TLS with a client certificate, both asked
//   the door: a request line past the bound 414, headers past it 431, a body
//     413, each closing the connection and counted as too_large; one past
//     --web.max-connections closed at once and counted
//   under load (label slow): 200 clients sending a head a byte a second are
//     dropped at --web.read-header-timeout while scrapes from another are
//     answered in time; 100 scrapes at once of a daemon that hangs, 20
//     runners: each answered whole within its deadline, the run's deadline
//     in its families or 503 busy; SIGTERM among 60 scrapes in flight: each
//     answer whole or none at all, and the exit 0
//   Debian's Prometheus (label slow) scraping /probe over TLS with a client
//     certificate and basic auth: the target up, the run's families stored
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "support/certificates.h"
#include "support/child_process.h"
#include "support/exporter_child.h"
#include "support/fake_daemon_child.h"
#include "support/loopback.h"
#include "support/node_exporter.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

const std::string kLoopbackOnly = "targets:\n  networks: [\"127.0.0.0/8\"]\n";

// The user the tests' web configurations know, the bcrypt hash of their
// password at cost 10, and the password itself, a ':' in it.
const std::string kUser = "prometheus";
const std::string kPassword = "pr0m:s3cret";
const std::string kHash = "$2y$10$iC6lCb2ddg8Yb7X0zb49E.pWLtHyxl4vdtmygntYpVB1euJnDsWKW";
const std::string kUsers = "basic_auth_users:\n  " + kUser + ": " + kHash + "\n";

// The certificates every case shares, made once: the server's under "root"
// (two of them, CN "zun3 exporter one" and "two"), a client's under
// "client-root" and a stranger's under a root no configuration names.
class Keys {
 public:
  static const Keys& get() {
    static const Keys* keys = new Keys();
    return *keys;
  }
  const Certificates& certificates() const { return certificates_; }
  std::string pem(const std::string& name) const { return certificates_.pem(name); }
  std::string key(const std::string& name) const { return certificates_.key(name); }
  bool ok() const { return ok_; }

 private:
  Keys() : certificates_(dir_.path()) {
    ok_ = certificates_.make_all({
        {"root", "/CN=Zun3 Exporter Root", "", true, "", false, 30},
        {"server", "/CN=zun3 exporter one", "root", false, "IP:127.0.0.1", false, 30},
        {"server-two", "/CN=zun3 exporter two", "root", false, "IP:127.0.0.1", false, 30},
        {"client-root", "/CN=Zun3 Client Root", "", true, "", false, 30},
        {"client", "/CN=prometheus", "client-root", false, "", false, 30, 0, "", true},
        {"stranger-root", "/CN=Zun3 Stranger Root", "", true, "", false, 30},
        {"stranger", "/CN=prometheus", "stranger-root", false, "", false, 30, 0, "", true},
    });
  }

  TempDir dir_;
  Certificates certificates_;
  bool ok_ = false;
};

// A tls_server_config presenting "server", with `more` (indented lines) after.
std::string tls_config(const std::string& more = "") {
  const Keys& keys = Keys::get();
  return "tls_server_config:\n  cert_file: " + keys.pem("server") +
         "\n  key_file: " + keys.key("server") + "\n" + more;
}

// The exporter (support/exporter_child.h) with `web` as its web
// configuration file.
class WebExporter {
 public:
  explicit WebExporter(const std::string& web, const std::vector<std::string>& extra_args = {},
                       const std::string& config = kLoopbackOnly)
      : web_file_(web_dir_.write("web.yml", web)),
        exporter_(config, arguments({"--web.config.file", web_file_}, extra_args)) {}

  bool ok() const { return exporter_.ok(); }
  int port() const { return exporter_.port(); }
  std::string url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port()) + path;
  }
  const std::string& log() { return exporter_.log(); }
  bool log_shows(const std::string& text, double seconds = 10) {
    return exporter_.log_shows(text, seconds);
  }
  void signal(int number) { exporter_.signal(number); }
  int stop() { return exporter_.stop(); }
  std::optional<int> wait(double seconds) { return exporter_.wait(seconds); }

 private:
  static std::vector<std::string> arguments(std::vector<std::string> first,
                                            const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
  }

  TempDir web_dir_;
  std::string web_file_;
  Exporter exporter_;
};

// What curl made of one request.
struct CurlAnswer {
  int exit_code = -1;                          // curl's: 0 when an answer came, whatever its status
  int status = 0;                              // 0: no HTTP answer
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string err;  // curl's messages, its -v trace with `verbose`
};

// curl with `args` (the URL among them), no proxy, within 20 s.
CurlAnswer curl(const std::vector<std::string>& args, bool verbose = false) {
  TempDir out;
  std::string head = (out.path() / "head").string();
  std::string body = (out.path() / "body").string();
  std::vector<std::string> all{"-sS", "--noproxy", "*",  "--max-time", "20",          "-D",
                               head,  "-o",        body, "-w",         "%{http_code}"};
  if (verbose) {
    all.push_back("-v");
  }
  all.insert(all.end(), args.begin(), args.end());
  RunResult run = run_program("/usr/bin/curl", "curl", all, 30);
  CurlAnswer answer;
  answer.exit_code = run.exit_code;
  answer.status = std::atoi(run.out.c_str());
  answer.body = read_file(body);
  answer.err = run.err;
  std::istringstream in(read_file(head));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    size_t colon = line.find(':');
    if (colon != std::string::npos && !line.starts_with("HTTP/")) {
      std::string name = line.substr(0, colon);
      for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return answer;
}

// curl's arguments for https to the exporter: the root trusted and, unless
// `client` is empty, that client certificate presented.
std::vector<std::string> tls_args(const std::string& client = "") {
  const Keys& keys = Keys::get();
  std::vector<std::string> args{"--cacert", keys.pem("root")};
  if (!client.empty()) {
    args.insert(args.end(), {"--cert", keys.pem(client), "--key", keys.key(client)});
  }
  return args;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The value of the sample `name` with the label `label`="`value`"; "" if none.
std::string sample(const std::string& text, const std::string& name, const std::string& label,
                   const std::string& value) {
  for (const Sample& s : parse_samples(text)) {
    auto it = s.labels.find(label);
    if (s.name == name && it != s.labels.end() && it->second == value) {
      return s.value;
    }
  }
  return "";
}

std::string refused_count(const std::string& metrics, const std::string& reason) {
  return sample(metrics, "zun3_doctor_exporter_requests_refused_total", "reason", reason);
}

// ---------------------------------------------------------------------------

struct ClientAuthCase {
  std::string name;
  std::string type;    // client_auth_type
  bool names_ca;       // client_ca_file: client-root
  bool without;        // a client without a certificate is answered
  bool with_trusted;   // ... with "client", which client-root issued
  bool with_stranger;  // ... with "stranger", which it did not
};

const ClientAuthCase kClientAuthCases[] = {
    {"NoClientCert", "NoClientCert", false, true, true, true},
    {"RequestClientCert", "RequestClientCert", false, true, true, true},
    {"RequireAnyClientCert", "RequireAnyClientCert", false, false, true, true},
    {"VerifyClientCertIfGiven", "VerifyClientCertIfGiven", true, true, true, false},
    {"RequireAndVerifyClientCert", "RequireAndVerifyClientCert", true, false, true, false},
    {"RequireClientCertAlias", "RequireClientCert", true, false, true, false},
};

class ExporterClientAuth : public testing::TestWithParam<ClientAuthCase> {};

TEST_P(ExporterClientAuth, TakesTheClientsTheTypeSays) {
  const ClientAuthCase& c = GetParam();
  ASSERT_TRUE(Keys::get().ok());
  std::string more = "  client_auth_type: " + c.type + "\n";
  if (c.names_ca) {
    more += "  client_ca_file: " + Keys::get().pem("client-root") + "\n";
  }
  WebExporter exporter(tls_config(more));
  ASSERT_TRUE(exporter.ok());
  const std::string url = exporter.url("https", "/metrics");
  for (const auto& [client, answered] : std::vector<std::pair<std::string, bool>>{
           {"", c.without}, {"client", c.with_trusted}, {"stranger", c.with_stranger}}) {
    SCOPED_TRACE(client.empty() ? "no client certificate" : client);
    CurlAnswer answer = curl(with(tls_args(client), {url}));
    if (answered) {
      EXPECT_EQ(answer.exit_code, 0) << answer.err;
      EXPECT_EQ(answer.status, 200);
      EXPECT_NE(answer.body.find("zun3_doctor_exporter_build_info"), std::string::npos);
    } else {
      EXPECT_NE(answer.exit_code, 0);
      EXPECT_EQ(answer.status, 0) << answer.body;
      EXPECT_EQ(answer.body, "");
    }
  }
  // Plain http on the TLS port is no request.
  CurlAnswer plain = curl({exporter.url("http", "/metrics")});
  EXPECT_EQ(plain.status, 0) << plain.body;
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
}

INSTANTIATE_TEST_SUITE_P(Types, ExporterClientAuth, testing::ValuesIn(kClientAuthCases),
                         [](const auto& info) { return info.param.name; });

struct VersionCase {
  std::string name;
  std::string versions;  // the config's lines, "" for the defaults
  std::string offered;   // s_client's option for the one version it offers
  std::string agreed;    // "Protocol version: ..." of s_client; "" for refused
};

const VersionCase kVersionCases[] = {
    {"DefaultTakesTls12", "", "-tls1_2", "TLSv1.2"},
    {"DefaultTakesTls13", "", "-tls1_3", "TLSv1.3"},
    {"DefaultRefusesTls11", "", "-tls1_1", ""},
    {"MinTls13RefusesTls12", "  min_version: TLS13\n", "-tls1_2", ""},
    {"MinTls13TakesTls13", "  min_version: TLS13\n", "-tls1_3", "TLSv1.3"},
    {"MaxTls12RefusesTls13", "  max_version: TLS12\n", "-tls1_3", ""},
    {"MaxTls12TakesTls12", "  max_version: TLS12\n", "-tls1_2", "TLSv1.2"},
    {"Tls10Asked", "  min_version: TLS10\n  max_version: TLS10\n", "-tls1", "TLSv1"},
    {"Tls10AskedRefusesTls12", "  min_version: TLS10\n  max_version: TLS10\n", "-tls1_2", ""},
};

class ExporterTlsVersions : public testing::TestWithParam<VersionCase> {};

TEST_P(ExporterTlsVersions, OnlyTheVersionsBetweenMinAndMax) {
  const VersionCase& c = GetParam();
  ASSERT_TRUE(Keys::get().ok());
  WebExporter exporter(tls_config(c.versions));
  ASSERT_TRUE(exporter.ok());
  // The client's own security level let down as far as the version needs.
  RunResult run =
      run_program("/usr/bin/openssl", "openssl",
                  {"s_client", "-connect", "127.0.0.1:" + std::to_string(exporter.port()),
                   "-CAfile", Keys::get().pem("root"), "-verify_return_error", "-brief", "-cipher",
                   "DEFAULT:@SECLEVEL=0", c.offered},
                  30);
  if (c.agreed.empty()) {
    EXPECT_NE(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("Protocol version:"), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Protocol version: " + c.agreed + "\n"), std::string::npos) << run.err;
  }
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
}

INSTANTIATE_TEST_SUITE_P(Versions, ExporterTlsVersions, testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return info.param.name; });

// Replaces `to` with a copy of `from`, as a deployment does: written beside
// it, then renamed over it.
void replace_with(const std::string& from, const std::string& to, const std::string& text = "") {
  std::string temporary = to + ".new";
  if (text.empty()) {
    std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing);
  } else {
    std::ofstream(temporary) << text;
  }
  std::filesystem::rename(temporary, to);
}

// The subject of the certificate the exporter presented to curl.
std::string presented_subject(WebExporter& exporter) {
  CurlAnswer answer = curl(with(tls_args(), {exporter.url("https", "/-/healthy")}), true);
  EXPECT_EQ(answer.status, 200) << answer.err;
  size_t at = answer.err.find("subject: ");
  return at == std::string::npos ? ""
                                 : answer.err.substr(at + 9, answer.err.find('\n', at) - at - 9);
}

TEST(ExporterCertificate, AReplacedOneIsServedToTheNextConnections) {
  const Keys& keys = Keys::get();
  ASSERT_TRUE(keys.ok());
  TempDir served;
  const std::string cert = (served.path() / "served.pem").string();
  const std::string key = (served.path() / "served.key").string();
  replace_with(keys.pem("server"), cert);
  replace_with(keys.key("server"), key);
  WebExporter exporter("tls_server_config:\n  cert_file: " + cert + "\n  key_file: " + key + "\n");
  ASSERT_TRUE(exporter.ok());
  EXPECT_EQ(presented_subject(exporter), "CN=zun3 exporter one");

  replace_with(keys.pem("server-two"), cert);
  replace_with(keys.key("server-two"), key);
  // The files are looked at once a second at most.
  usleep(1200000);
  EXPECT_EQ(presented_subject(exporter), "CN=zun3 exporter two");

  // A key that does not load: the one in force stays, told once.
  replace_with("", key, "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
  usleep(1200000);
  EXPECT_EQ(presented_subject(exporter), "CN=zun3 exporter two");
  usleep(1200000);
  EXPECT_EQ(presented_subject(exporter), "CN=zun3 exporter two");
  ASSERT_TRUE(exporter.log_shows("level=error")) << exporter.log();
  std::string log = exporter.log();
  EXPECT_EQ(log.find("level=error"), log.rfind("level=error")) << log;
  EXPECT_NE(log.find(key), std::string::npos) << log;
  EXPECT_EQ(log.find("not a key"), std::string::npos) << log;

  // Mended, it is taken again.
  replace_with(keys.key("server-two"), key);
  usleep(1200000);
  EXPECT_EQ(presented_subject(exporter), "CN=zun3 exporter two");
  replace_with(keys.pem("server"), cert);
  replace_with(keys.key("server"), key);
  usleep(1200000);
  EXPECT_EQ(presented_subject(exporter), "CN=zun3 exporter one");
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
}

struct StartCase {
  std::string name;
  std::string web;  // "%KEYS%" stands for the certificates' folder
  std::vector<std::string> said;
};

const StartCase kStartCases[] = {
    {"KeyOfAnotherCertificate",
     "tls_server_config:\n  cert_file: %KEYS%/server.pem\n  key_file: %KEYS%/client.key\n",
     {"web.yml", "client.key", "not the key of the certificate"}},
    {"KeyFileHoldsACertificate",
     "tls_server_config:\n  cert_file: %KEYS%/server.pem\n  key_file: %KEYS%/server.pem\n",
     {"web.yml", "server.pem", "no PEM private key"}},
    {"CertFileHoldsAKey",
     "tls_server_config:\n  cert_file: %KEYS%/server.key\n  key_file: %KEYS%/server.key\n",
     {"web.yml", "server.key", "no PEM certificate"}},
    {"GoOnlyKey",
     "tls_server_config:\n  cert_file: %KEYS%/server.pem\n  key_file: %KEYS%/server.key\n"
     "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
     {"web.yml:4", "cipher_suites", "not supported"}},
    {"HttpServerConfig",
     "http_server_config:\n  http2: false\n",
     {"web.yml:1", "http_server_config", "not supported"}},
    {"NotABcryptHash",
     "basic_auth_users:\n  prometheus: $1$abc$0123456789\n",
     {"web.yml:2", "bcrypt"}},
    {"NoSuchFile", "", {"/nonexistent/web.yml"}},
};

class ExporterWebStart : public testing::TestWithParam<StartCase> {};

TEST_P(ExporterWebStart, RefusedWithTheUsageStatus) {
  const StartCase& c = GetParam();
  ASSERT_TRUE(Keys::get().ok());
  TempDir dir;
  std::string web = c.web;
  const std::string keys = std::filesystem::path(Keys::get().pem("root")).parent_path().string();
  for (size_t at; (at = web.find("%KEYS%")) != std::string::npos;) {
    web.replace(at, 6, keys);
  }
  std::string web_file = c.web.empty() ? "/nonexistent/web.yml" : dir.write("web.yml", web);
  RunResult run =
      run_program(EXPORTER_BIN, "zun3-doctor-exporter",
                  {"--config.file", dir.write("exporter.yml", kLoopbackOnly), "--web.config.file",
                   web_file, "--web.listen-address", "127.0.0.1:0"},
                  20);
  EXPECT_EQ(run.exit_code, 64) << run.err;
  for (const std::string& text : c.said) {
    EXPECT_NE(run.err.find(text), std::string::npos) << text << " not in:\n" << run.err;
  }
  EXPECT_EQ(run.err.find("Listening"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("$1$abc"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExporterWebStart, testing::ValuesIn(kStartCases),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------

struct PasswordCase {
  std::string name;
  std::vector<std::string> credentials;  // curl's -u or -H Authorization
  std::vector<std::string> request;      // curl's method and body options
  std::string path;
  int status;
  std::string reason;  // counted as; "" for an answer that is no refusal
};

const std::vector<std::string> kRight = {"-u", kUser + ":" + kPassword};
const std::vector<std::string> kWrong = {"-u", kUser + ":pr0m:s3creT"};
const std::vector<std::string> kBody = {"-X", "POST", "--data-binary", "x=1"};

const PasswordCase kPasswordCases[] = {
    {"NoPassword", {}, {}, "/metrics", 401, "unauthorized"},
    {"WrongPassword", kWrong, {}, "/metrics", 401, "unauthorized"},
    {"CutPassword", {"-u", kUser + ":pr0m"}, {}, "/metrics", 401, "unauthorized"},
    {"UnknownUser", {"-u", "root:" + kPassword}, {}, "/metrics", 401, "unauthorized"},
    {"OtherScheme",
     {"-H", "Authorization: Bearer " + kPassword},
     {},
     "/metrics",
     401,
     "unauthorized"},
    {"NoPasswordUnknownPath", {}, {}, "/nosuch", 401, "unauthorized"},
    {"NoPasswordOtherMethod", {}, {"-X", "DELETE"}, "/metrics", 401, "unauthorized"},
    {"NoPasswordBadQuery", {}, {}, "/probe?target=http://127.0.0.1:1%zz", 401, "unauthorized"},
    {"NoPasswordForbiddenTarget",
     {},
     {},
     "/probe?target=http://10.1.2.3:9095",
     401,
     "unauthorized"},
    {"NoPasswordBody", {}, kBody, "/-/reload", 401, "unauthorized"},
    {"WrongPasswordBody", kWrong, kBody, "/-/reload", 401, "unauthorized"},
    {"Metrics", kRight, {}, "/metrics", 200, ""},
    {"UnknownPath", kRight, {}, "/nosuch", 404, "not_found"},
    {"OtherMethod", kRight, {"-X", "DELETE"}, "/metrics", 405, "method_not_allowed"},
    {"BadQuery", kRight, {}, "/probe?target=http://127.0.0.1:1%zz", 400, "bad_request"},
    {"ForbiddenTarget", kRight, {}, "/probe?target=http://10.1.2.3:9095", 403, "forbidden"},
    {"Body", kRight, kBody, "/-/reload", 413, "too_large"},
};

class ExporterPasswords : public testing::TestWithParam<PasswordCase> {};

TEST_P(ExporterPasswords, UnauthorizedBeforeAnythingElse) {
  const PasswordCase& c = GetParam();
  WebExporter exporter(kUsers, {}, kLoopbackOnly + "  urls: [\"http://127.0.0.1:1\"]\n");
  ASSERT_TRUE(exporter.ok());
  CurlAnswer answer =
      curl(with(with(c.credentials, c.request), {"--path-as-is", exporter.url("http", c.path)}));
  EXPECT_EQ(answer.status, c.status) << answer.body << answer.err;
  if (c.status == 401) {
    EXPECT_EQ(answer.headers["www-authenticate"], "Basic realm=\"zun3-doctor-exporter\"");
  } else {
    EXPECT_FALSE(answer.headers.contains("www-authenticate"));
  }
  if (!c.reason.empty()) {
    EXPECT_EQ(answer.headers["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1) << answer.body;
  }
  EXPECT_EQ(answer.body.find("s3cre"), std::string::npos) << answer.body;

  CurlAnswer metrics = curl(with(kRight, {exporter.url("http", "/metrics")}));
  ASSERT_EQ(metrics.status, 200);
  for (const std::string reason : {"unauthorized", "not_found", "method_not_allowed", "bad_request",
                                   "forbidden", "too_large"}) {
    EXPECT_EQ(refused_count(metrics.body, reason), reason == c.reason ? "1" : "0") << reason;
  }
  if (!c.reason.empty()) {
    ASSERT_TRUE(exporter.log_shows("reason=" + c.reason)) << exporter.log();
  }
  EXPECT_EQ(exporter.stop(), 0);
  const std::string& log = exporter.log();
  for (const std::string secret : {"s3cre", "cHJvbWV0aGV1czpwcjBtOnMzY3JldA", "pr0m"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, ExporterPasswords, testing::ValuesIn(kPasswordCases),
                         [](const auto& info) { return info.param.name; });

// /config shows the web configuration in force beside the configuration
// file's: its users by name, never their hashes.
TEST(ExporterPasswords, ConfigShowsTheUsersButNotTheirHashes) {
  WebExporter exporter(kUsers);
  ASSERT_TRUE(exporter.ok());
  CurlAnswer shown = curl(with(kRight, {exporter.url("http", "/config")}));
  ASSERT_EQ(shown.status, 200) << shown.body;
  EXPECT_NE(shown.body.find("basic_auth_users"), std::string::npos) << shown.body;
  EXPECT_NE(shown.body.find(kUser), std::string::npos) << shown.body;
  EXPECT_EQ(shown.body.find(kHash), std::string::npos) << shown.body;
  EXPECT_EQ(shown.body.find("$2"), std::string::npos) << shown.body;
  EXPECT_EQ(exporter.stop(), 0);
}

TEST(ExporterPasswords, OverTlsWithAClientCertificateBothAreAsked) {
  ASSERT_TRUE(Keys::get().ok());
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  WebExporter exporter(tls_config("  client_auth_type: RequireAndVerifyClientCert\n"
                                  "  client_ca_file: " +
                                  Keys::get().pem("client-root") + "\n") +
                       kUsers);
  ASSERT_TRUE(exporter.ok());
  const std::string probe = exporter.url("https", "/probe?target=" + daemon.url());
  CurlAnswer without_password = curl(with(tls_args("client"), {probe}));
  EXPECT_EQ(without_password.status, 401);
  CurlAnswer without_certificate = curl(with(with(tls_args(), kRight), {probe}));
  EXPECT_EQ(without_certificate.status, 0);
  // Many scrapes, one connection each, as Prometheus' would be.
  for (int i = 0; i < 5; ++i) {
    CurlAnswer scrape = curl(with(with(tls_args("client"), kRight), {probe}));
    ASSERT_EQ(scrape.status, 200) << scrape.err;
    EXPECT_EQ(sample(scrape.body, "zun3_doctor_daemon_up", "base_url", daemon.url()), "1")
        << scrape.body;
  }
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
  EXPECT_EQ(exporter.log().find("s3cre"), std::string::npos) << exporter.log();
}

// ---------------------------------------------------------------------------

// A connection to 127.0.0.1:`port`, read without blocking.
class Connection {
 public:
  explicit Connection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connected_ =
        fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd_ >= 0) {
      fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
  }
  ~Connection() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  bool send_text(const std::string& text) {
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Reads what has come; true once the server has closed the connection.
  bool read_some() {
    char buffer[65536];
    for (;;) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        received_.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return false;
      }
      if (!closed_) {
        closed_ = true;
        closed_at_ = Clock::now();
      }
      return true;
    }
  }
  // Reads until the server closes or `deadline`; whether it closed.
  bool read_to_end(Clock::time_point deadline) {
    while (!closed_ && Clock::now() < deadline) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 20) > 0) {
        read_some();
      }
    }
    return closed_;
  }
  bool closed() const { return closed_; }
  Clock::time_point closed_at() const { return closed_at_; }
  const std::string& received() const { return received_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  Clock::time_point closed_at_{};
  std::string received_;
};

// An HTTP answer read whole, or nothing when what came is not one.
struct RawAnswer {
  int status = 0;
  std::string body;
};

std::optional<RawAnswer> whole_answer(const std::string& raw) {
  size_t end = raw.find("\r\n\r\n");
  size_t length = raw.find("\r\nContent-Length: ");
  if (!raw.starts_with("HTTP/1.1 ") || end == std::string::npos || length == std::string::npos ||
      length > end) {
    return std::nullopt;
  }
  RawAnswer answer{std::atoi(raw.c_str() + 9), raw.substr(end + 4)};
  if (std::to_string(answer.body.size()) !=
      raw.substr(length + 18, raw.find("\r\n", length + 18) - length - 18)) {
    return std::nullopt;
  }
  return answer;
}

std::string request_of(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
         "Connection: close\r\n\r\n";
}

struct DoorCase {
  std::string name;
  std::string request;
  int status;
};

const DoorCase kDoorCases[] = {
    {"LongRequestLine", request_of("/probe?target=http://127.0.0.1:1/" + std::string(9000, 'a')),
     414},
    {"LongHeaders", request_of("/metrics", "X-Filler: " + std::string(9000, 'a') + "\r\n"), 431},
    {"Body", "POST /-/reload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", 413},
    {"ChunkedBody",
     "POST /-/reload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: "
     "chunked\r\n\r\n5\r\nhello\r\n0"
     "\r\n\r\n",
     413},
};

class ExporterDoor : public testing::TestWithParam<DoorCase> {};

TEST_P(ExporterDoor, RefusedClosedAndCounted) {
  WebExporter exporter("{}\n");
  ASSERT_TRUE(exporter.ok());
  Connection connection(exporter.port());
  ASSERT_TRUE(connection.connected());
  connection.send_text(GetParam().request);
  ASSERT_TRUE(connection.read_to_end(deadline_after(10)));
  std::optional<RawAnswer> answer = whole_answer(connection.received());
  ASSERT_TRUE(answer) << connection.received().substr(0, 300);
  EXPECT_EQ(answer->status, GetParam().status);
  EXPECT_EQ(answer->body.find('\n'), answer->body.size() - 1) << answer->body;
  EXPECT_NE(connection.received().find("\r\nConnection: close\r\n"), std::string::npos);
  CurlAnswer metrics = curl({exporter.url("http", "/metrics")});
  EXPECT_EQ(refused_count(metrics.body, "too_large"), "1");
  EXPECT_EQ(exporter.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, ExporterDoor, testing::ValuesIn(kDoorCases),
                         [](const auto& info) { return info.param.name; });

TEST(ExporterDoor, OnePastTheMostConnectionsIsClosedAtOnce) {
  WebExporter exporter("{}\n", {"--web.max-connections", "3"});
  ASSERT_TRUE(exporter.ok());
  std::vector<std::unique_ptr<Connection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<Connection>(exporter.port()));
    ASSERT_TRUE(held.back()->connected());
  }
  // Accepted, then closed without a byte.
  Connection past(exporter.port());
  ASSERT_TRUE(past.connected());
  EXPECT_TRUE(past.read_to_end(deadline_after(5)));
  EXPECT_EQ(past.received(), "");
  // Those held are still served.
  held[0]->send_text(request_of("/-/healthy"));
  ASSERT_TRUE(held[0]->read_to_end(deadline_after(10)));
  std::optional<RawAnswer> healthy = whole_answer(held[0]->received());
  ASSERT_TRUE(healthy) << held[0]->received();
  EXPECT_EQ(healthy->status, 200);
  held.clear();
  // Room again: the refusal counted, and told.
  std::string count;
  for (const auto until = deadline_after(10); count.empty() && Clock::now() < until;) {
    CurlAnswer metrics = curl({exporter.url("http", "/metrics")});
    count = refused_count(metrics.body, "too_many_connections");
  }
  EXPECT_EQ(count, "1");
  EXPECT_TRUE(exporter.log_shows("reason=too_many_connections")) << exporter.log();
  EXPECT_EQ(exporter.stop(), 0);
}

TEST(ExporterLoad, SlowHeadsAreDroppedWhileScrapesAreAnswered) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  WebExporter exporter("{}\n", {"--web.read-header-timeout", "2"});
  ASSERT_TRUE(exporter.ok());
  constexpr int kSlow = 200;
  const auto started = Clock::now();
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<Connection>(exporter.port()));
    ASSERT_TRUE(slow.back()->connected()) << i;
  }
  // Scrapes from another client meanwhile, each within its deadline.
  std::atomic<int> answered{0};
  std::atomic<int> late{0};
  std::thread scraper([&] {
    const std::string probe = exporter.url("http", "/probe?target=" + daemon.url());
    while (Clock::now() - started < std::chrono::seconds(4)) {
      CurlAnswer scrape =
          curl({"-H", "X-Prometheus-Scrape-Timeout-Seconds: 3", "--max-time", "3", probe});
      (scrape.status == 200 ? answered : late)++;
    }
  });
  const std::string head = request_of("/metrics", "X-Slow: " + std::string(64, 'a') + "\r\n");
  for (size_t byte = 0; byte < head.size() && Clock::now() - started < std::chrono::seconds(5);
       ++byte) {
    for (auto& connection : slow) {
      if (!connection->read_some()) {
        connection->send_text(head.substr(byte, 1));
      }
    }
    usleep(1000000);
  }
  for (auto& connection : slow) {
    EXPECT_TRUE(connection->read_to_end(deadline_after(5)));
    EXPECT_EQ(connection->received(), "");
    // Not before the header timeout.
    EXPECT_GE(connection->closed_at() - started, std::chrono::milliseconds(1900));
  }
  scraper.join();
  EXPECT_GE(answered, 2);
  EXPECT_EQ(late, 0);
  EXPECT_EQ(exporter.stop(), 0);
}

TEST(ExporterLoad, ScrapesOfHangingDaemonsAnswerWithinTheirDeadlines) {
  FakeDaemon daemon("hang");
  ASSERT_TRUE(daemon.ok());
  WebExporter exporter("{}\n", {"--probe.concurrency", "20"});
  ASSERT_TRUE(exporter.ok());
  constexpr int kScrapes = 100;
  constexpr double kDeadline = 2.5;  // the scrape timeout less the offset of 0.5 s
  std::vector<std::unique_ptr<Connection>> scrapes;
  const auto sent = Clock::now();
  for (int i = 0; i < kScrapes; ++i) {
    scrapes.push_back(std::make_unique<Connection>(exporter.port()));
    ASSERT_TRUE(scrapes.back()->connected()) << i;
    scrapes.back()->send_text(
        request_of("/probe?target=" + daemon.url(), "X-Prometheus-Scrape-Timeout-Seconds: 3\r\n"));
  }
  int runs = 0;
  int busy = 0;
  for (auto& scrape : scrapes) {
    ASSERT_TRUE(scrape->read_to_end(deadline_after(15)));
    std::optional<RawAnswer> answer = whole_answer(scrape->received());
    ASSERT_TRUE(answer) << scrape->received().substr(0, 300);
    EXPECT_LE(std::chrono::duration<double>(scrape->closed_at() - sent).count(), kDeadline + 1.5);
    if (answer->status == 200) {
      ++runs;
      EXPECT_EQ(sample(answer->body, "zun3_doctor_run_deadline_exceeded", "base_url", daemon.url()),
                "1")
          << answer->body;
    } else {
      ++busy;
      EXPECT_EQ(answer->status, 503);
      EXPECT_NE(answer->body.find("every runner is busy"), std::string::npos) << answer->body;
    }
  }
  EXPECT_GE(runs, 20);
  EXPECT_EQ(runs + busy, kScrapes);
  CurlAnswer metrics = curl({exporter.url("http", "/metrics")});
  EXPECT_EQ(refused_count(metrics.body, "busy"), std::to_string(busy));
  EXPECT_EQ(exporter.stop(), 0);
}

TEST(ExporterLoad, SigtermAmongScrapesAnswersEachWholeOrNotAtAll) {
  FakeDaemon daemon("hang");
  ASSERT_TRUE(daemon.ok());
  WebExporter exporter("{}\n", {"--probe.concurrency", "20"});
  ASSERT_TRUE(exporter.ok());
  constexpr int kScrapes = 60;
  std::vector<std::unique_ptr<Connection>> scrapes;
  for (int i = 0; i < kScrapes; ++i) {
    if (i == kScrapes / 2) {
      usleep(500000);
      exporter.signal(SIGTERM);
    }
    scrapes.push_back(std::make_unique<Connection>(exporter.port()));
    if (scrapes.back()->connected()) {
      scrapes.back()->send_text(request_of("/probe?target=" + daemon.url(),
                                           "X-Prometheus-Scrape-Timeout-Seconds: 2\r\n"));
    }
  }
  int whole = 0;
  for (auto& scrape : scrapes) {
    if (!scrape->connected()) {
      continue;
    }
    scrape->read_to_end(deadline_after(15));
    if (scrape->received().empty()) {
      continue;
    }
    std::optional<RawAnswer> answer = whole_answer(scrape->received());
    ASSERT_TRUE(answer) << "half an answer:\n" << scrape->received().substr(0, 300);
    EXPECT_TRUE(answer->status == 200 || answer->status == 503) << answer->status;
    ++whole;
  }
  // Those sent before the signal were read before it, and answered.
  EXPECT_GE(whole, kScrapes / 2);
  EXPECT_EQ(exporter.wait(15), std::optional<int>(0)) << exporter.log();
}

// ---------------------------------------------------------------------------

// The first value of Prometheus' instant query `expr`; "" when there is none.
std::string query_value(int port, const std::string& expr) {
  CurlAnswer answer = curl({"-G", "--data-urlencode", "query=" + expr,
                            "http://127.0.0.1:" + std::to_string(port) + "/api/v1/query"});
  size_t at = answer.body.find("\"value\":[");
  if (answer.status != 200 || at == std::string::npos) {
    return "";
  }
  size_t open = answer.body.find(",\"", at);
  size_t end = answer.body.find('"', open + 2);
  return open == std::string::npos || end == std::string::npos
             ? ""
             : answer.body.substr(open + 2, end - open - 2);
}

TEST(ExporterPrometheus, ScrapesOverTlsWithAClientCertificateAndAPassword) {
  const std::string prometheus = "/usr/bin/prometheus";
  if (access(prometheus.c_str(), X_OK) != 0) {
    GTEST_SKIP() << prometheus << " is not installed (tools/setup.sh --for test installs it)";
  }
  const Keys& keys = Keys::get();
  ASSERT_TRUE(keys.ok());
  FakeDaemon daemon("healthy", {"--lifetime", "100"});
  ASSERT_TRUE(daemon.ok());
  WebExporter exporter(tls_config("  client_auth_type: RequireAndVerifyClientCert\n"
                                  "  client_ca_file: " +
                                  keys.pem("client-root") + "\n") +
                       kUsers);
  ASSERT_TRUE(exporter.ok());

  TempDir dir;
  int port = 0;
  {
    LoopbackListener reserved;
    ASSERT_GE(reserved.fd(), 0);
    port = reserved.port();
  }
  const std::string config =
      dir.write("prometheus.yml",
                "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                "scrape_configs:\n"
                "  - job_name: zun3\n"
                "    metrics_path: /probe\n"
                "    scheme: https\n"
                "    params:\n      target: [\"" +
                    daemon.url() +
                    "\"]\n"
                    "    tls_config:\n      ca_file: " +
                    keys.pem("root") + "\n      cert_file: " + keys.pem("client") +
                    "\n      key_file: " + keys.key("client") +
                    "\n"
                    "    basic_auth:\n      username: " +
                    kUser + "\n      password: \"" + kPassword +
                    "\"\n"
                    "    static_configs:\n      - targets: [\"127.0.0.1:" +
                    std::to_string(exporter.port()) + "\"]\n");
  const std::string log_file = (dir.path() / "prometheus.log").string();
  int log_fd = open(log_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(log_fd, 0);
  pid_t pid = start_child("/usr/bin/timeout", "timeout",
                          {"--foreground", "90", prometheus, "--config.file=" + config,
                           "--storage.tsdb.path=" + (dir.path() / "data").string(),
                           "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                          log_fd, log_fd);
  close(log_fd);
  ASSERT_GT(pid, 0);

  std::string up;
  std::string daemon_up;
  for (const auto until = deadline_after(45); Clock::now() < until;) {
    up = query_value(port, "up{job=\"zun3\"}");
    daemon_up = query_value(port, "zun3_doctor_daemon_up{job=\"zun3\"}");
    if (up == "1" && daemon_up == "1") {
      break;
    }
    usleep(500000);
  }
  EXPECT_EQ(up, "1") << read_file(log_file).substr(0, 4000);
  EXPECT_EQ(daemon_up, "1");
  EXPECT_EQ(
      query_value(port, "zun3_doctor_exit_status{job=\"zun3\",base_url=\"" + daemon.url() + "\"}"),
      "0");
  // Every series name of a run's answer stored.
  CurlAnswer direct = curl(with(with(tls_args("client"), kRight),
                                {exporter.url("https", "/probe?target=" + daemon.url())}));
  ASSERT_EQ(direct.status, 200);
  std::set<std::string> names;
  for (const Sample& sample : parse_samples(direct.body)) {
    names.insert(sample.name);
  }
  EXPECT_GT(names.size(), 10u);
  EXPECT_EQ(
      query_value(port, "count(count by (__name__) ({job=\"zun3\",__name__=~\"zun3_doctor_.+\"}))"),
      std::to_string(names.size()));
  std::string ignored;
  EXPECT_EQ(end_child(pid, -1, ignored, "prometheus"), 0);

  CurlAnswer metrics =
      curl(with(with(tls_args("client"), kRight), {exporter.url("https", "/metrics")}));
  EXPECT_EQ(refused_count(metrics.body, "unauthorized"), "0");
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
  EXPECT_EQ(exporter.log().find("s3cre"), std::string::npos) << exporter.log();
}

}  // namespace
}  // namespace zun3::e2e
