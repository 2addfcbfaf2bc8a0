// Cases, each against the real zun3-doctor-textfile, one for every way a
// probe can end: nothing listening, a redirect to a port that refuses, a
// daemon idle past --timeout, one cut by --deadline, an untrusted and an
// expired certificate, 4xx and 5xx answers, a 5xx whose body breaks off, a
// body cut short, a connection closed without an answer, answers that are
// not HTTP or whose status line is malformed, HTML where JSON belongs, empty 200s, an https daemon
// redirecting to plain http, a redirect loop, a base URL refused before any
// request, a trust bundle that cannot be used, and a healthy daemon over
// https:
//   - each endpoint has its ten zun3_doctor_probe_failure_reason series, of
//     which only the expected reason's is 1
//   - zun3_doctor_probe_http_status_code is the last status line's code, 0
//     when none came
//   - over https, zun3_doctor_tls_info names TLSv1.3 and its cipher, and
//     zun3_doctor_certificate_info the leaf as `openssl x509` reads it,
//     whatever the verdict; over http, or with no certificate presented,
//     neither family is written
//   - promtool check metrics accepts the file, node_exporter reads it
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/certificates.h"
#include "support/daemon_answers.h"
#include "support/loopback.h"
#include "support/node_exporter.h"
#include "support/process.h"
#include "support/raw_server.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEndpoints = {"/status", "/health", "/contract", "/metrics"};
const std::vector<std::string> kReasons = {"none",         "connect",  "timeout",  "deadline",
                                           "tls",          "redirect", "protocol", "http_status",
                                           "invalid_json", "other"};

// How one probe ended, as the file must say it.
struct Ending {
  std::string reason;
  int status;
  bool operator==(const Ending&) const = default;
};

using Endings = std::map<std::string, Ending>;  // endpoint -> ending

Endings every_endpoint_ends(const std::string& reason, int status) {
  Endings endings;
  for (const std::string& endpoint : kEndpoints) {
    endings[endpoint] = {reason, status};
  }
  return endings;
}

Endings healthy_but(Endings changed) {
  Endings endings = every_endpoint_ends("none", 200);
  for (const auto& [endpoint, ending] : changed) {
    endings[endpoint] = ending;
  }
  return endings;
}

struct ReasonCase {
  const char* name;
  Daemon daemon;
  Endings endings;
  std::vector<std::string> options = {};  // the writer's, beyond --base-url and --output
  // Over https: the certificate of daemon_certificates() the fake daemon
  // presents; the writer trusts the test's root.
  std::string presents = "";
  std::string url_suffix = "";  // appended to the daemon's URL
  // The text of the one bundle the writer trusts in place of the test's root.
  std::string bundle = "";
};

Daemon fake(std::string scenario, std::map<std::string, std::string> routes = {},
            std::vector<std::string> args = {}) {
  Daemon d;
  d.scenario = std::move(scenario);
  d.routes = std::move(routes);
  d.args = std::move(args);
  return d;
}

Daemon nothing_listening() {
  return fake("");
}

Daemon raw_everywhere(std::string bytes) {
  Daemon d;
  d.raw = every_endpoint([&](std::string_view, std::string_view) {
    return RawReply{{{0, bytes}}, RawEnd::close};
  });
  return d;
}

// The fake daemon answers one request a connection, as its own answers say;
// these say it too, or the next probe could be sent on the connection it is
// closing.
const std::string kRedirectToUnused =
    "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{unused}/status\r\nContent-Length: "
    "0\r\nConnection: close\r\n\r\n";
const std::string kRedirectToItself =
    "HTTP/1.1 302 Found\r\nLocation: /status\r\nContent-Length: 0\r\nConnection: "
    "close\r\n\r\n";
const std::string kHtml =
    http_response("<!DOCTYPE html><html><body>It works!</body></html>", "text/html");

const ReasonCase kCases[] = {
    {"NothingListening", nothing_listening(), every_endpoint_ends("connect", 0)},
    {"RedirectToARefusingPort", fake("healthy", {{"/status", kRedirectToUnused}}),
     healthy_but({{"/status", {"connect", 302}}})},
    {"IdlePastTheTimeout", fake("hang"), every_endpoint_ends("timeout", 0), {"--timeout", "0.5"}},
    // The probe the deadline cuts and those it never starts alike.
    {"CutByTheDeadline",
     fake("hang"),
     every_endpoint_ends("deadline", 0),
     {"--timeout", "5", "--deadline", "1"}},
    {"UntrustedCertificate", fake("healthy"), every_endpoint_ends("tls", 0), {}, "stranger"},
    {"ExpiredCertificate", fake("healthy"), every_endpoint_ends("tls", 0), {}, "expired"},
    {"NotFoundAndServerError", fake("endpoint-errors"),
     healthy_but({{"/health", {"http_status", 404}}, {"/metrics", {"http_status", 500}}})},
    {"BodyCutShort",
     raw_everywhere("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    "100\r\n\r\n{\"version\":"),
     every_endpoint_ends("protocol", 200)},
    // The status refuses the answer, whatever breaks off after it.
    {"ServerErrorCutShort",
     raw_everywhere("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100\r\n\r\n"),
     every_endpoint_ends("http_status", 503)},
    {"ClosedWithoutAnAnswer", fake("close"), every_endpoint_ends("protocol", 0)},
    {"AnswerThatIsNotHttp", raw_everywhere("SSH-2.0-OpenSSH_9.2\r\n\r\n"),
     every_endpoint_ends("protocol", 0)},
    {"MalformedStatusLine", raw_everywhere("HTTP/1.1 2000 OK\r\nContent-Length: 0\r\n\r\n"),
     every_endpoint_ends("protocol", 0)},
    {"HtmlWhereJsonBelongs", fake("healthy", {{"/status", kHtml}, {"/contract", kHtml}}),
     healthy_but({{"/status", {"invalid_json", 200}}, {"/contract", {"invalid_json", 200}}})},
    {"Empty200", fake("empty-json"),
     healthy_but({{"/status", {"invalid_json", 200}},
                  {"/health", {"invalid_json", 200}},
                  {"/contract", {"invalid_json", 200}}})},
    // Refused before any connection is tried: the target's port would refuse.
    {"HttpsRedirectedToPlainHttp",
     fake("healthy", {{"/status", kRedirectToUnused}}),
     healthy_but({{"/status", {"redirect", 302}}}),
     {},
     "year"},
    {"RedirectLoop", fake("healthy", {{"/status", kRedirectToItself}}),
     healthy_but({{"/status", {"redirect", 302}}})},
    {"BaseUrlRefusedBeforeAnyRequest",
     fake("healthy"),
     every_endpoint_ends("other", 0),
     {},
     "",
     "/?page=1"},
    // No handshake gets as far as a certificate: no TLS identity is written.
    {"UnusableTrustBundle",
     fake("healthy"),
     every_endpoint_ends("tls", 0),
     {},
     "year",
     "",
     "-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n"},
    {"HealthyOverHttps", fake("healthy"), every_endpoint_ends("none", 200), {}, "year"},
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) {
    text.replace(at, key.size(), value);
  }
  return text;
}

// What `openssl x509` says of the certificate in `pem`, for one `-option`
// (e.g. "-serial"): the text after the first '='.
std::string x509_field(const std::string& pem, const std::vector<std::string>& option) {
  std::vector<std::string> args = {"openssl", "x509", "-in", pem, "-noout", "-nameopt", "RFC2253"};
  args.insert(args.end(), option.begin(), option.end());
  RunResult run = run_program("/usr/bin/env", "env", args, 30);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string line = run.out.substr(0, run.out.find('\n'));
  return line.substr(line.find('=') + 1);
}

// Hex as the file writes it: lowercase, without colons.
std::string plain_hex(std::string hex) {
  std::erase(hex, ':');
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return hex;
}

class TextfileFailureReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(TextfileFailureReason, NamesTheCauseTheStatusAndTheTlsIdentity) {
  const ReasonCase& c = GetParam();
  TempDir certificates_dir;
  Certificates made(certificates_dir.path());
  Daemon daemon = c.daemon;
  if (!c.presents.empty()) {
    ASSERT_TRUE(made.make_all(daemon_certificates()));
    daemon.args.insert(daemon.args.end(),
                       {"--tls-cert", made.pem(c.presents), "--tls-key", made.key(c.presents)});
  }
  const RefusingPort refusing;
  for (auto& [path, bytes] : daemon.routes) {
    bytes = replaced(bytes, "{unused}", std::to_string(refusing.port()));
  }
  Target target(daemon);
  ASSERT_TRUE(target.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  std::string url = target.url() + c.url_suffix;
  std::vector<std::string> command = {TEXTFILE_BIN, "--base-url", url, "--output", file.string()};
  command.insert(command.end(), c.options.begin(), c.options.end());
  std::string trusted =
      c.bundle.empty() ? made.pem("root") : certificates_dir.write("bundle.pem", c.bundle);
  RunResult run = run_trusting({"SSL_CERT_FILE=" + trusted}, command);
  EXPECT_EQ(run.exit_code, c.endings == every_endpoint_ends("none", 200) ? 0 : 2) << run.err;
  EXPECT_EQ(run.err, "");
  std::string written = read_file(file);

  std::map<std::string, std::vector<std::string>> at_one;  // endpoint -> reasons at 1
  std::map<std::string, std::vector<std::string>> series;  // endpoint -> reasons written
  std::map<std::string, std::string> codes;                // endpoint -> status code
  std::vector<Sample> tls_info, certificate_info;
  for (const Sample& s : parse_samples(written)) {
    std::string endpoint = s.labels.contains("endpoint") ? s.labels.at("endpoint") : "";
    if (s.name == "zun3_doctor_probe_failure_reason") {
      EXPECT_EQ(s.labels.size(), 3u);
      std::string reason = s.labels.contains("reason") ? s.labels.at("reason") : "";
      series[endpoint].push_back(reason);
      EXPECT_TRUE(s.value == "0" || s.value == "1") << s.value;
      if (s.value == "1") {
        at_one[endpoint].push_back(reason);
      }
    } else if (s.name == "zun3_doctor_probe_http_status_code") {
      EXPECT_EQ(s.labels.size(), 2u);
      EXPECT_FALSE(codes.contains(endpoint)) << endpoint << " twice";
      codes[endpoint] = s.value;
    } else if (s.name == "zun3_doctor_tls_info") {
      tls_info.push_back(s);
    } else if (s.name == "zun3_doctor_certificate_info") {
      certificate_info.push_back(s);
    }
  }
  for (const std::string& endpoint : kEndpoints) {
    SCOPED_TRACE(endpoint);
    const Ending& expected = c.endings.at(endpoint);
    EXPECT_EQ(series[endpoint], kReasons) << written;
    EXPECT_EQ(at_one[endpoint], std::vector<std::string>{expected.reason}) << written;
    EXPECT_EQ(codes[endpoint], std::to_string(expected.status)) << written;
  }

  if (c.presents.empty() || !c.bundle.empty()) {
    EXPECT_TRUE(tls_info.empty()) << written;
    EXPECT_TRUE(certificate_info.empty()) << written;
  } else {
    ASSERT_EQ(tls_info.size(), 1u) << written;
    EXPECT_EQ(tls_info[0].labels,
              (std::map<std::string, std::string>{{"base_url", target.url()},
                                                  {"version", "TLSv1.3"},
                                                  {"cipher", "TLS_AES_256_GCM_SHA384"}}));
    EXPECT_EQ(tls_info[0].value, "1");
    std::string pem = made.pem(c.presents);
    ASSERT_EQ(certificate_info.size(), 1u) << written;
    EXPECT_EQ(
        certificate_info[0].labels,
        (std::map<std::string, std::string>{
            {"base_url", target.url()},
            {"subject", x509_field(pem, {"-subject"})},
            {"issuer", x509_field(pem, {"-issuer"})},
            {"serial", plain_hex(x509_field(pem, {"-serial"}))},
            {"fingerprint_sha256", plain_hex(x509_field(pem, {"-fingerprint", "-sha256"}))}}));
    EXPECT_EQ(certificate_info[0].value, "1");
  }

  RunResult lint = promtool_check_metrics(file.string());
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");
  NodeExporter exporter(dir.path().string());
  ASSERT_TRUE(exporter.ok());
  std::string scrape = exporter.scrape();
  EXPECT_NE(scrape.find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << scrape;
  EXPECT_NE(scrape.find("zun3_doctor_probe_failure_reason{"), std::string::npos) << scrape;
}

INSTANTIATE_TEST_SUITE_P(Cases, TextfileFailureReason, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e
