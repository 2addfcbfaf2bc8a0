// Cases, each against the real zun3-doctor-textfile:
//   scraped through Debian's node_exporter (textfile collector only, reading
//   the folder the writer fills), for a healthy daemon, a warning (unsafe
//   contract), a failing one (version mismatch), nothing listening, a base URL
//   with a password, and a daemon whose text holds quotes, backslashes, line
//   breaks, controls, invalid UTF-8 and a lone surrogate:
//     - the textfile collector read the file without error
//     - every check has its PASS, WARN and FAIL series, the expected one 1
//     - the exit status series equals the writer's exit status
//     - the run's start lies within the test's clock readings, its duration
//       within the run's wall time
//     - daemon_info carries the daemon's texts exactly, absent ones empty
//     - every zun3_doctor_ series carries the base URL (password hidden) and
//       only the writer's families exist: no daemon text became a name
//     - each probe has its ten failure reasons, none (connect with nothing
//       listening) at 1, and its status code, 200 (0)
//     - every probe has its five phases and its total, none negative, the
//       phases adding up to no more than the total, TLS 0 over http; no
//       certificate family over http
//     - promtool check metrics accepts the written file as it is
//   over https, against `openssl s_server` presenting certificates made for
//   each case, trusting the test's root: a leaf valid for a year, one valid
//   for 3 days, one that expired yesterday, one valid from tomorrow, one of a
//   root not trusted, and a leaf valid for a year under an intermediate that
//   ends after 1 day:
//     - the leaf's dates, the chain's earliest end and the verify result
//       series are in the scrape whatever the verdict
//   over https, a leaf made for each case and reached by address or by name:
//   one with an empty subject and issuer (trusted as itself), one named for
//   another host, a common name beside an address name or alone, a serial
//   of zero:
//     - the verify result is OpenSSL's on the chain and the names, ok when
//       only the HTTP client refuses the leaf; every probe's reason is tls
//       when it refuses, none when it does not
//     - the leaf's subject, issuer and serial as `openssl x509` shows them
//   timings, on one kept-alive connection whose /contract answer waits
//   200 ms before its first byte: only /contract's first_byte phase holds
//   the wait, and the later probes spend nothing on lookup, connect or TLS
//   failures: a folder that does not exist (exit 1, one line on standard
//   error, nothing written); usage errors (exit 2, usage line, nothing
//   written); --help (exit 0, names the node_exporter textfile)
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "support/case_name.h"
#include "support/certificates.h"
#include "support/daemon_answers.h"
#include "support/fake_daemon_child.h"
#include "support/golden.h"
#include "support/loopback.h"
#include "support/node_exporter.h"
#include "support/process.h"
#include "support/raw_server.h"
#include "support/target.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

namespace zun3::e2e {
namespace {

namespace fs = std::filesystem;

RunResult run_writer(const std::vector<std::string>& args) {
  return run_program(TEXTFILE_BIN, "zun3-doctor-textfile", args, 60);
}

double unix_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

const std::vector<std::string> kChecks = {
    "/status",        "/health",         "/contract",       "/metrics",   "version_consistency",
    "config_present", "api_key_present", "safe_to_consume", "secret_safe"};

// The writer's families over http, as its golden file for a healthy daemon
// shows them.
const std::set<std::string>& families() {
  static const std::set<std::string> kFamilies = [] {
    const std::vector<std::string> listed = textfile_families();
    return std::set<std::string>(listed.begin(), listed.end());
  }();
  return kFamilies;
}

const std::vector<std::string> kEndpoints = {"/status", "/health", "/contract", "/metrics"};
const std::vector<std::string> kPhases = {"lookup", "connect", "tls", "first_byte", "transfer"};

// What a daemon with hostile text sends and what its labels must read.
const std::string kHostileStatus = R"({"version": "1.4\"q\\b\nl\r\u001b[31m\t\u202e\u0000)"
                                   "\xff"
                                   R"(", )"
                                   R"("config_present": true, "api_key_present": true})";
const std::string kHostileContract =
    R"({"version": "2026\\1\"", "safe_to_consume": true, )"
    R"("mode": "line1\nline2\u0085\u2028 \"q\"\ud800", "reason": "r"})";
const std::string kHostileMetrics =
    "zun3_build_info{daemon_version=\"1.4\\\"x\\\\y\x01z\",contract_version=\"2026\\\\1\"} 1\n";

struct Scenario {
  const char* name;
  Daemon daemon;
  std::string user;    // userinfo put into the base URL
  std::string states;  // P, W or F for each check in order
  int exit_status;
  std::map<std::string, std::string> info;  // daemon_info labels but base_url
};

Daemon fake(std::string scenario, std::map<std::string, std::string> routes = {}) {
  Daemon d;
  d.scenario = std::move(scenario);
  d.routes = std::move(routes);
  return d;
}

std::map<std::string, std::string> labels(std::string status, std::string contract,
                                          std::string daemon, std::string metrics_contract,
                                          std::string mode) {
  return {{"status_version", status},
          {"contract_version", contract},
          {"metrics_daemon_version", daemon},
          {"metrics_contract_version", metrics_contract},
          {"mode", mode}};
}

const auto kHealthyInfo = labels("1.4.2", "2026.1", "1.4.2", "2026.1", "strict");

class TextfileScrape : public testing::TestWithParam<Scenario> {};

TEST_P(TextfileScrape, NodeExporterServesEveryMetric) {
  const Scenario& c = GetParam();
  Target target(c.daemon);
  ASSERT_TRUE(target.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  std::string url = target.url();
  std::string shown = url;
  if (!c.user.empty()) {
    url.insert(7, c.user + "@");
    shown.insert(7, c.user.substr(0, c.user.find(':')) + ":***@");
  }

  double before = unix_now();
  RunResult run = run_writer({"--base-url", url, "--timeout", "10", "--output", file.string()});
  double after = unix_now();
  EXPECT_EQ(run.exit_code, c.exit_status) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  std::string written = read_file(file);
  EXPECT_EQ(written.find("s3cret"), std::string::npos);

  // promtool reads the file as Prometheus does and lints its names and help.
  RunResult lint = promtool_check_metrics(file.string());
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");

  NodeExporter exporter(dir.path().string());
  ASSERT_TRUE(exporter.ok());
  std::string scrape = exporter.scrape();
  std::vector<Sample> samples = parse_samples(scrape);
  ASSERT_FALSE(samples.empty()) << scrape;

  std::map<std::pair<std::string, std::string>, std::string> states;  // (check, state) -> value
  std::map<std::string, const Sample*> single;                        // family -> its one sample
  std::map<std::pair<std::string, std::string>, double> phases;  // (endpoint, phase) -> seconds
  std::map<std::string, double> totals;                          // endpoint -> seconds
  std::map<std::string, std::vector<std::string>> reasons;       // endpoint -> reasons at 1
  std::map<std::string, int> reason_series;                      // endpoint -> series
  std::map<std::string, std::string> status_codes;               // endpoint -> code
  bool collector_read_it = false;
  for (const Sample& s : samples) {
    if (s.name == "node_textfile_scrape_error") {
      EXPECT_EQ(s.value, "0") << "the textfile collector could not read the file:\n" << written;
      collector_read_it = true;
    }
    if (!s.name.starts_with("zun3_")) {
      continue;
    }
    EXPECT_TRUE(families().contains(s.name)) << "unexpected metric " << s.name;
    EXPECT_EQ(s.labels.count("base_url") ? s.labels.at("base_url") : "<none>", shown) << s.name;
    if (s.name == "zun3_doctor_check_state") {
      EXPECT_EQ(s.labels.size(), 3u);
      auto key = std::make_pair(s.labels.count("check") ? s.labels.at("check") : "",
                                s.labels.count("state") ? s.labels.at("state") : "");
      EXPECT_FALSE(states.contains(key)) << key.first << " " << key.second << " twice";
      states[key] = s.value;
    } else if (s.name == "zun3_doctor_probe_duration_seconds") {
      auto key = std::make_pair(s.labels.count("endpoint") ? s.labels.at("endpoint") : "",
                                s.labels.count("phase") ? s.labels.at("phase") : "");
      EXPECT_FALSE(phases.contains(key)) << key.first << " " << key.second << " twice";
      phases[key] = std::stod(s.value);
    } else if (s.name == "zun3_doctor_probe_total_duration_seconds") {
      totals[s.labels.count("endpoint") ? s.labels.at("endpoint") : ""] = std::stod(s.value);
    } else if (s.name == "zun3_doctor_probe_failure_reason") {
      std::string endpoint = s.labels.count("endpoint") ? s.labels.at("endpoint") : "";
      ++reason_series[endpoint];
      if (s.value == "1") {
        reasons[endpoint].push_back(s.labels.count("reason") ? s.labels.at("reason") : "");
      }
    } else if (s.name == "zun3_doctor_probe_http_status_code") {
      status_codes[s.labels.count("endpoint") ? s.labels.at("endpoint") : ""] = s.value;
    } else {
      EXPECT_FALSE(single.contains(s.name)) << s.name << " twice";
      single[s.name] = &s;
    }
  }
  EXPECT_TRUE(collector_read_it) << scrape;

  EXPECT_EQ(states.size(), 3 * kChecks.size());
  for (size_t i = 0; i < kChecks.size(); ++i) {
    std::string expected = std::string(1, c.states.at(i));
    for (const char* state : {"PASS", "WARN", "FAIL"}) {
      auto found = states.find({kChecks[i], state});
      ASSERT_NE(found, states.end()) << kChecks[i] << " " << state << " is missing";
      EXPECT_EQ(found->second, expected == std::string(1, state[0]) ? "1" : "0")
          << kChecks[i] << " " << state;
    }
  }

  EXPECT_EQ(phases.size(), kEndpoints.size() * kPhases.size());
  EXPECT_EQ(totals.size(), kEndpoints.size());
  for (const std::string& endpoint : kEndpoints) {
    SCOPED_TRACE(endpoint);
    double sum = 0;
    for (const std::string& phase : kPhases) {
      ASSERT_TRUE(phases.contains({endpoint, phase})) << phase << " is missing";
      EXPECT_GE((phases[{endpoint, phase}]), 0) << phase;
      sum += phases[{endpoint, phase}];
    }
    EXPECT_EQ((phases[{endpoint, "tls"}]), 0);
    EXPECT_LE(sum, totals[endpoint] + 1e-6);
    EXPECT_LE(totals[endpoint], run.seconds);
    bool listening = std::string(c.name) != "NothingListening";
    EXPECT_EQ(reason_series[endpoint], 10);
    EXPECT_EQ(reasons[endpoint], std::vector<std::string>{listening ? "none" : "connect"});
    EXPECT_EQ(status_codes[endpoint], listening ? "200" : "0");
  }

  ASSERT_EQ(single.size(), 7u) << scrape;
  EXPECT_EQ(single["zun3_doctor_exit_status"]->value, std::to_string(run.exit_code));
  EXPECT_EQ(single["zun3_doctor_daemon_up"]->value,
            std::string(c.name) == "NothingListening" ? "0" : "1");
  EXPECT_EQ(single["zun3_doctor_run_deadline_exceeded"]->value, "0");
  EXPECT_EQ(single["zun3_doctor_textfile_build_info"]->labels.at("version"), ZUN3_VERSION);
  double started = std::stod(single["zun3_doctor_last_run_timestamp_seconds"]->value);
  EXPECT_GE(started, before - 0.01);
  EXPECT_LE(started, after);
  double duration = std::stod(single["zun3_doctor_run_duration_seconds"]->value);
  EXPECT_GE(duration, 0);
  EXPECT_LE(duration, run.seconds);
  const Sample& daemon_info = *single["zun3_doctor_daemon_info"];
  EXPECT_EQ(daemon_info.value, "1");
  std::map<std::string, std::string> shown_labels = daemon_info.labels;
  shown_labels.erase("base_url");
  // An empty label is no label to Prometheus; node_exporter may drop it.
  std::map<std::string, std::string> expected_info;
  for (const auto& [name, value] : c.info) {
    if (!value.empty()) {
      expected_info[name] = value;
    }
  }
  std::erase_if(shown_labels, [](const auto& label) { return label.second.empty(); });
  EXPECT_EQ(shown_labels, expected_info);

  // Stopped by its SIGTERM, within the bound.
  EXPECT_EQ(exporter.stop(), 128 + SIGTERM);
}

const std::string kReplacement = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Cases, TextfileScrape,
    testing::Values(
        Scenario{"Healthy", fake("healthy"), "", "PPPPPPPPP", 0, kHealthyInfo},
        Scenario{"Warning", fake("unsafe-contract"), "", "PPPPPPPWP", 0,
                 labels("1.4.2", "2026.1", "1.4.2", "2026.1", "degraded")},
        Scenario{"Failing", fake("version-mismatch"), "", "PPPPFPPPP", 2,
                 labels("1.5.0", "2026.1", "1.4.2", "2026.1", "strict")},
        Scenario{"NothingListening", fake(""), "", "FFFFWWWWP", 2, labels("", "", "", "", "")},
        Scenario{"Password", fake("healthy"), "admin:s3cret", "PPPPPPPPP", 0, kHealthyInfo},
        Scenario{
            "HostileText",
            fake("healthy", {{"/status", http_response(kHostileStatus)},
                             {"/contract", http_response(kHostileContract)},
                             {"/metrics", metrics_response(kHostileMetrics)}}),
            "", "PPPPFPPPP", 2,
            labels("1.4\"q\\b\nl\r\x1b[31m\t\xe2\x80\xae" + std::string(1, '\0') + kReplacement,
                   "2026\\1\"", "1.4\\\"x\\\\y\x01z", "2026\\\\1",
                   "line1\nline2\xc2\x85\xe2\x80\xa8 \"q\"" + kReplacement)}),
    [](const auto& info) { return std::string(info.param.name); });

struct CertificateCase {
  const char* name;
  const char* presents;
  const char* chain;  // sent after it; "" none
  const char* result;
  int exit_status;
  double not_after_days;       // from now
  double earliest_days;        // from now
  double not_before_days = 0;  // from now
};

const CertificateCase kCertificateCases[] = {
    {"Year", "year", "", "ok", 0, 365, 365},
    {"ThreeDays", "three-days", "", "ok", 0, 3, 3},
    {"ExpiredYesterday", "expired", "", "expired", 2, -1, -1},
    {"NotYetValid", "not-yet-valid", "", "not_yet_valid", 2, 366, 366, 1},
    {"Untrusted", "stranger", "", "untrusted", 2, 365, 365},
    {"IntermediateEndsFirst", "under-intermediate", "intermediate", "ok", 0, 365, 1},
};

// The writer trusting only the certificate in `root_pem`.
RunResult run_writer_trusting(const std::string& root_pem, const std::string& url,
                              const fs::path& file) {
  return run_trusting({"SSL_CERT_FILE=" + root_pem}, {TEXTFILE_BIN, "--base-url", url, "--timeout",
                                                      "10", "--output", file.string()});
}

void PrintTo(const CertificateCase& c, std::ostream* os) {
  *os << c.name;
}

class TextfileCertificate : public testing::TestWithParam<CertificateCase> {};

TEST_P(TextfileCertificate, ScrapeCarriesTheCertificateWhateverTheVerdict) {
  const CertificateCase& c = GetParam();
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(made.make_all(daemon_certificates()));
  TlsServer server(healthy_files(), made.identity(c.presents, c.chain));
  ASSERT_TRUE(server.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  double now = unix_now();
  RunResult run = run_writer_trusting(made.pem("root"), server.url(), file);
  EXPECT_EQ(run.exit_code, c.exit_status) << run.err;
  RunResult lint = promtool_check_metrics(file.string());
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;

  NodeExporter exporter(dir.path().string());
  ASSERT_TRUE(exporter.ok());
  std::string scrape = exporter.scrape();
  std::map<std::string, double> single;
  std::map<std::string, std::string> results;
  for (const Sample& s : parse_samples(scrape)) {
    if (s.name == "zun3_doctor_certificate_verify_result") {
      results[s.labels.at("result")] = s.value;
    } else if (s.name.starts_with("zun3_doctor_certificate_") &&
               s.name.ends_with("_timestamp_seconds")) {
      single[s.name] = std::stod(s.value);
    }
  }
  std::map<std::string, std::string> expected_results;
  for (const char* result :
       {"ok", "expired", "not_yet_valid", "untrusted", "hostname_mismatch", "other"}) {
    expected_results[result] = std::string(result) == c.result ? "1" : "0";
  }
  EXPECT_EQ(results, expected_results) << scrape;
  ASSERT_EQ(single.size(), 3u) << scrape;
  constexpr double kDay = 86400, kSlack = 600;
  EXPECT_NEAR(single["zun3_doctor_certificate_not_after_timestamp_seconds"],
              now + c.not_after_days * kDay, kSlack);
  EXPECT_NEAR(single["zun3_doctor_certificate_not_before_timestamp_seconds"],
              now + c.not_before_days * kDay, kSlack);
  EXPECT_NEAR(single["zun3_doctor_certificate_chain_earliest_not_after_timestamp_seconds"],
              now + c.earliest_days * kDay, kSlack);
  EXPECT_EQ(exporter.stop(), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Https, TextfileCertificate, testing::ValuesIn(kCertificateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The value of the written file's first sample whose line starts with `start`.
std::optional<double> sample_value(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(start)) {
      return std::stod(line.substr(line.rfind(' ') + 1));
    }
  }
  return std::nullopt;
}

// The daemon (a year, its host name right) redirects /status to another
// server whose certificate has 3 days and names another host: the probe
// fails there, and the certificate written is still the daemon's.
TEST(TextfileCertificateAfterRedirect, TheDaemonsCertificateIsWritten) {
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(made.make_all(daemon_certificates()));
  TlsServer other(healthy_files(), made.identity("three-days", ""));
  ASSERT_TRUE(other.ok());
  std::map<std::string, std::string> answers;
  for (const auto& [name, body] : healthy_files()) {
    answers[name] = "HTTP/1.0 " + answer_with_length(body).substr(9);
  }
  std::string port = other.url().substr(other.url().rfind(':') + 1);
  answers["status"] = "HTTP/1.0 302 Found\r\nLocation: https://localhost:" + port +
                      "/status\r\nContent-Length: 0\r\n\r\n";
  TlsServer daemon(answers, made.identity("year", ""), 60, TlsFiles::responses);
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  double now = unix_now();
  RunResult run = run_writer_trusting(made.pem("root"), daemon.url(), file);
  EXPECT_EQ(run.exit_code, 2) << run.err;
  std::string written = read_file(file);
  EXPECT_NE(written.find("check=\"/status\",state=\"FAIL\"} 1"), std::string::npos) << written;
  std::optional<double> not_after =
      sample_value(written, "zun3_doctor_certificate_not_after_timestamp_seconds{");
  ASSERT_TRUE(not_after) << written;
  EXPECT_NEAR(*not_after, now + 365 * 86400.0, 600) << written;
  EXPECT_EQ(sample_value(written, "zun3_doctor_certificate_verify_result{base_url=\"" +
                                      daemon.url() + "\",result=\"ok\"}"),
            1)
      << written;
}

// A leaf the test makes, presented by `openssl s_server` and trusted with the
// test's root, reached by `host`: the verify result is OpenSSL's verdict on
// the chain and on the leaf's names for that host, whatever else the HTTP
// client refuses the leaf for; the probes fail as `tls` when it refuses.
struct NamesCase {
  const char* name;
  CertificateRecipe leaf;
  const char* host;
  const char* result;
  const char* reason;  // every probe's
};

void PrintTo(const NamesCase& c, std::ostream* os) {
  *os << c.name;
}

CertificateRecipe leaf_recipe(std::string subject, std::string issuer, std::string alt_names,
                              std::string serial = "") {
  CertificateRecipe recipe{"leaf", std::move(subject), std::move(issuer), false,
                           std::move(alt_names)};
  recipe.serial = std::move(serial);
  return recipe;
}

const NamesCase kNamesCases[] = {
    // Trusted as itself; the HTTP client cannot read its empty issuer.
    {"EmptySubjectByAddress", leaf_recipe("/", "", "IP:127.0.0.1,DNS:localhost"), "127.0.0.1", "ok",
     "tls"},
    {"EmptySubjectByName", leaf_recipe("/", "", "IP:127.0.0.1,DNS:localhost"), "localhost", "ok",
     "tls"},
    {"EmptySubjectNamedElsewhere", leaf_recipe("/", "", "DNS:elsewhere.test"), "127.0.0.1",
     "hostname_mismatch", "tls"},
    {"NamedElsewhere", leaf_recipe("/CN=zun3 daemon", "root", "DNS:elsewhere.test"), "127.0.0.1",
     "hostname_mismatch", "tls"},
    // The common name counts only without alternative names.
    {"CommonNameBesideAnAddress", leaf_recipe("/CN=localhost", "root", "IP:127.0.0.1"), "localhost",
     "hostname_mismatch", "tls"},
    {"CommonNameAlone", leaf_recipe("/CN=localhost", "root", ""), "localhost", "ok", "none"},
    {"NamedByAddress", leaf_recipe("/CN=zun3 daemon", "root", "IP:127.0.0.1"), "127.0.0.1", "ok",
     "none"},
    {"SerialZero", leaf_recipe("/CN=zun3 daemon", "root", "IP:127.0.0.1", "0"), "127.0.0.1", "ok",
     "none"},
};

class TextfileCertificateNames : public testing::TestWithParam<NamesCase> {};

TEST_P(TextfileCertificateNames, VerdictOfTheChainAndTheNames) {
  const NamesCase& c = GetParam();
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(made.make_all({daemon_certificates().front(), c.leaf}));
  TlsServer server(healthy_files(), made.identity("leaf", ""));
  ASSERT_TRUE(server.ok());
  const std::string url =
      "https://" + std::string(c.host) + server.url().substr(server.url().rfind(':'));
  made.bundle(folder.path() / "trusted.pem", {"root", "leaf"});
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  RunResult run = run_writer_trusting((folder.path() / "trusted.pem").string(), url, file);
  EXPECT_EQ(run.exit_code, std::string(c.reason) == "none" ? 0 : 2) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string written = read_file(file);

  std::map<std::string, std::string> results, reasons;
  std::vector<Sample> info;
  for (const Sample& s : parse_samples(written)) {
    if (s.name == "zun3_doctor_certificate_verify_result") {
      results[s.labels.at("result")] = s.value;
    } else if (s.name == "zun3_doctor_probe_failure_reason" && s.value == "1") {
      EXPECT_FALSE(reasons.contains(s.labels.at("endpoint"))) << written;
      reasons[s.labels.at("endpoint")] = s.labels.at("reason");
    } else if (s.name == "zun3_doctor_certificate_info") {
      info.push_back(s);
    }
  }
  std::map<std::string, std::string> expected_results, expected_reasons;
  for (const char* result :
       {"ok", "expired", "not_yet_valid", "untrusted", "hostname_mismatch", "other"}) {
    expected_results[result] = std::string(result) == c.result ? "1" : "0";
  }
  for (const std::string& endpoint : kEndpoints) {
    expected_reasons[endpoint] = c.reason;
  }
  EXPECT_EQ(results, expected_results) << written;
  EXPECT_EQ(reasons, expected_reasons) << written;
  // The leaf as `openssl x509` reads it: "subject=", "issuer=", "serial=".
  std::map<std::string, std::string> fields;
  RunResult read = run_program("/usr/bin/env", "env",
                               {"openssl", "x509", "-in", made.pem("leaf"), "-noout", "-nameopt",
                                "RFC2253", "-subject", "-issuer", "-serial"},
                               30);
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) {
    size_t equals = line.find('=');
    fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  for (char& digit : fields["serial"]) {
    digit = static_cast<char>(std::tolower(static_cast<unsigned char>(digit)));
  }
  ASSERT_EQ(info.size(), 1u) << written;
  EXPECT_EQ(info[0].labels.at("subject"), fields["subject"]);
  EXPECT_EQ(info[0].labels.at("issuer"), fields["issuer"]);
  EXPECT_EQ(info[0].labels.at("serial"), fields["serial"]);
  RunResult lint = promtool_check_metrics(file.string());
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
}

INSTANTIATE_TEST_SUITE_P(Https, TextfileCertificateNames, testing::ValuesIn(kNamesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain-http daemon redirects /status to an https server on another port
// whose certificate has expired: the probe fails there, and no certificate
// is written, the daemon having none.
TEST(TextfileCertificateAfterRedirect, APlainHttpDaemonHasNone) {
  TempDir folder;
  Certificates made(folder.path());
  ASSERT_TRUE(made.make_all(daemon_certificates()));
  TlsServer other(healthy_files(), made.identity("expired", ""));
  ASSERT_TRUE(other.ok());
  TempDir dir;
  FakeDaemon daemon(
      "healthy",
      {"--route",
       "/status=" + dir.write("status.http", "HTTP/1.1 302 Found\r\nLocation: " + other.url() +
                                                 "/status\r\nContent-Length: "
                                                 "0\r\n\r\n")});
  ASSERT_TRUE(daemon.ok());
  fs::path file = dir.path() / "zun3_doctor.prom";
  RunResult run = run_writer_trusting(made.pem("root"), daemon.url(), file);
  EXPECT_EQ(run.exit_code, 2) << run.err;
  std::string written = read_file(file);
  EXPECT_NE(written.find("check=\"/status\",state=\"FAIL\"} 1"), std::string::npos) << written;
  EXPECT_EQ(written.find("zun3_doctor_certificate_"), std::string::npos) << written;
}

// phase -> seconds of one endpoint's probe, read from the written file.
std::map<std::string, double> phases_of(const std::string& text, const std::string& endpoint) {
  std::map<std::string, double> out;
  std::istringstream in(text);
  const std::string wanted = "endpoint=\"" + endpoint + "\",phase=\"";
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(wanted);
    if (line.starts_with("zun3_doctor_probe_duration_seconds{") && at != std::string::npos) {
      size_t start = at + wanted.size();
      std::string phase = line.substr(start, line.find('"', start) - start);
      out[phase] = std::stod(line.substr(line.rfind(' ') + 1));
    }
  }
  return out;
}

TEST(TextfileTimings, AWaitBeforeTheFirstByteShowsInThatPhaseOnly) {
  constexpr double kWait = 0.2;
  const std::string status =
      R"({"version": "1.4.2", "config_present": true, "api_key_present": true})";
  RawServer server(
      KeepAlive{},
      {{"/status", {{{0, answer_with_length(status)}}}},
       {"/health", {{{0, answer_with_length(R"({"status": "ok"})")}}}},
       {"/contract",
        {{{kWait, answer_with_length(
                      R"({"version": "2026.1", "safe_to_consume": true, "mode": "strict"})")}}}},
       {"/metrics",
        {{{0,
           answer_with_length(
               "zun3_build_info{daemon_version=\"1.4.2\",contract_version=\"2026.1\"} 1\n")}}}}});
  ASSERT_TRUE(server.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  RunResult run = run_writer({"--base-url", server.url(), "--output", file.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(server.connections(), 1);
  std::string written = read_file(file);
  for (const std::string& endpoint : kEndpoints) {
    SCOPED_TRACE(endpoint);
    std::map<std::string, double> phases = phases_of(written, endpoint);
    ASSERT_EQ(phases.size(), kPhases.size()) << written;
    for (const auto& [phase, seconds] : phases) {
      if (endpoint == "/contract" && phase == "first_byte") {
        EXPECT_GE(seconds, kWait) << written;
      } else {
        EXPECT_LT(seconds, kWait) << phase << "\n" << written;
      }
    }
    if (endpoint != "/status") {
      for (const char* phase : {"lookup", "connect", "tls"}) {
        EXPECT_EQ(phases[phase], 0) << phase << "\n" << written;
      }
    }
  }
}

TEST(TextfileWriter, UnwritableFolderFailsWithOneLine) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  fs::path file = dir.path() / "absent" / "zun3_doctor.prom";
  RunResult run = run_writer({"--base-url", daemon.url(), "--output", file.string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(
      run.err.starts_with("zun3-doctor-textfile: error: cannot create a temporary file in " +
                          (dir.path() / "absent").string()))
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

struct UsageCase {
  std::vector<std::string> args;
  std::string error;
};

class TextfileUsage : public testing::TestWithParam<UsageCase> {};

// A usage error has a status of its own, 64, which neither a verdict (0, 2)
// nor a failed write (1) has: a unit or a script tells a typo from a
// failing check.
TEST_P(TextfileUsage, ExitsWithTheUsageStatusWithoutProbing) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  std::vector<std::string> args = {"--base-url", daemon.url(), "--output",
                                   (dir.path() / "z.prom").string()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult run = run_writer(args);
  EXPECT_EQ(run.exit_code, 64);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err,
      "usage: zun3-doctor-textfile [-h] [--version] [--base-url BASE_URL] [--timeout TIMEOUT] "
      "[--deadline SECONDS] [--output FILE]\nzun3-doctor-textfile: error: " +
          GetParam().error + "\n");
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_TRUE(daemon.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextfileUsage,
    testing::Values(
        UsageCase{{"--json"}, "unrecognized or ambiguous option: --json"},
        UsageCase{{"--outptu", "x.prom"}, "unrecognized or ambiguous option: --outptu"},
        UsageCase{{"--timeout", "x"}, "argument --timeout: invalid float value: 'x'"},
        UsageCase{{"--output="}, "argument --output: expected a file name"},
        UsageCase{
            {"--output", "/tmp/zun3.txt"},
            "argument --output: node_exporter reads only files named *.prom: '/tmp/zun3.txt'"},
        UsageCase{{"--deadline", "0"},
                  "argument --deadline: the deadline must be more than zero seconds: '0'"},
        UsageCase{{"extra"}, "unrecognized arguments: extra"},
        // Bytes that are not UTF-8 reach standard error repaired.
        UsageCase{{"stray\xff"}, "unrecognized arguments: stray\xef\xbf\xbd"}),
    [](const auto& info) { return arguments_case_name(info.param.args); });

// Against a daemon that sends each answer 8 bytes a second, the deadline
// ends the run: the file is written whole, the probe that was running and
// those after it fail, the deadline's series says so.
TEST(TextfileDeadline, TrickleEndsWithinTheDeadline) {
  FakeDaemon daemon("trickle", {"--pause", "1"});
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  RunResult run = run_writer(
      {"--base-url", daemon.url(), "--output", file.string(), "--deadline", "3", "--timeout", "5"});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_LT(run.seconds, 3 + 1.0);
  std::string text = read_file(file);
  const std::string url = "{base_url=\"" + daemon.url() + "\"";
  EXPECT_NE(text.find("zun3_doctor_run_deadline_exceeded" + url + "} 1\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("zun3_doctor_daemon_up" + url + "} 1\n"), std::string::npos) << text;
  for (const std::string& endpoint : kEndpoints) {
    EXPECT_NE(text.find("zun3_doctor_check_state" + url + ",check=\"" + endpoint +
                        "\",state=\"FAIL\"} 1\n"),
              std::string::npos)
        << endpoint << "\n"
        << text;
  }
  EXPECT_TRUE(text.ends_with("\n"));
}

// A deadline longer than the clock can count is no deadline: a healthy run
// passes, uncut.
class TextfileFarDeadline : public testing::TestWithParam<const char*> {};

TEST_P(TextfileFarDeadline, IsNoDeadline) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  RunResult run =
      run_writer({"--base-url", daemon.url(), "--output", file.string(), "--deadline", GetParam()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string text = read_file(file);
  const std::string url = "{base_url=\"" + daemon.url() + "\"";
  EXPECT_NE(text.find("zun3_doctor_run_deadline_exceeded" + url + "} 0\n"), std::string::npos)
      << text;
  for (const std::string& endpoint : kEndpoints) {
    EXPECT_NE(text.find("zun3_doctor_check_state" + url + ",check=\"" + endpoint +
                        "\",state=\"PASS\"} 1\n"),
              std::string::npos)
        << endpoint << "\n"
        << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Seconds, TextfileFarDeadline,
                         testing::Values("9.3e9", "1e10", "1e300", "1.7e308"),
                         [](const auto& info) { return arguments_case_name({info.param}); });

TEST(TextfileWriter, NothingListeningIsADaemonDown) {
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  const RefusingPort refusing;
  std::string url = refusing.url();
  RunResult run = run_writer({"--base-url", url, "--output", file.string()});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  std::string text = read_file(file);
  EXPECT_NE(text.find("zun3_doctor_daemon_up{base_url=\"" + url + "\"} 0\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("zun3_doctor_run_deadline_exceeded{base_url=\"" + url + "\"} 0\n"),
            std::string::npos)
      << text;
}

// A daemon version of 100 kB and a build-info label of 2 MB reach the file
// bounded, and both promtool and node_exporter take it.
TEST(TextfileWriter, HugeDaemonTextIsBoundedAndScraped) {
  TempDir daemon_files;
  std::string status = R"({"version": ")" + std::string(100'000, 'v') +
                       R"(", "config_present": true, "api_key_present": true})";
  std::string metrics = "zun3_build_info{daemon_version=\"" + std::string(2'000'000, 'd') +
                        "\",contract_version=\"2026.1\"} 1\n";
  auto route = [&](const std::string& name, const std::string& body, const char* type) {
    return daemon_files.write(name, "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
                                        "\r\nContent-Length: " + std::to_string(body.size()) +
                                        "\r\n\r\n" + body);
  };
  FakeDaemon daemon("healthy", {"--route", "/status=" + route("status", status, "application/json"),
                                "--route", "/metrics=" + route("metrics", metrics, "text/plain")});
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  RunResult run = run_writer({"--base-url", daemon.url(), "--output", file.string()});
  EXPECT_EQ(run.exit_code, 2) << run.err;  // the versions disagree
  std::string text = read_file(file);
  EXPECT_LT(text.size(), 20'000u);
  EXPECT_NE(text.find("status_version=\"" + std::string(125, 'v') + "...\""), std::string::npos);
  EXPECT_NE(text.find("metrics_daemon_version=\"" + std::string(125, 'd') + "...\""),
            std::string::npos);
  RunResult promtool = promtool_check_metrics(file.string());
  EXPECT_EQ(promtool.exit_code, 0) << promtool.out << promtool.err;
  NodeExporter exporter(dir.path().string());
  ASSERT_TRUE(exporter.ok());
  std::string scrape = exporter.scrape();
  EXPECT_NE(scrape.find("node_textfile_scrape_error 0"), std::string::npos) << scrape;
  EXPECT_NE(scrape.find("status_version=\"" + std::string(125, 'v') + "...\""), std::string::npos);
}

// What a writer killed during its write left is removed by the next run,
// once it is a minute old; a younger one, a run under way elsewhere, and
// other files stay.
TEST(TextfileWriter, LeftoversOfAKilledRunAreRemoved) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  TempDir dir;
  fs::path file = dir.path() / "zun3_doctor.prom";
  fs::path old_leftover = dir.path() / ".zun3_doctor.prom.Ab12Cd";
  fs::path young_leftover = dir.path() / ".zun3_doctor.prom.Ef34Gh";
  fs::path other = dir.path() / ".other.prom.Ab12Cd";
  for (const fs::path& path : {old_leftover, young_leftover, other}) {
    std::ofstream(path) << "zun3_doctor_exit_status 0\n";
  }
  auto two_minutes_ago = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  fs::last_write_time(old_leftover, two_minutes_ago);
  fs::last_write_time(other, two_minutes_ago);
  RunResult run = run_writer({"--base-url", daemon.url(), "--output", file.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::exists(old_leftover));
  EXPECT_TRUE(fs::exists(young_leftover));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(file));
}

// The program's name as invoked, bytes that are not UTF-8 included, reaches
// standard error repaired, as the doctor's does.
TEST(TextfileWriter, UsageErrorRepairsTheProgramsName) {
  RunResult run = run_program(TEXTFILE_BIN, "zun3\xff-textfile", {"--bogus"}, 60);
  EXPECT_EQ(run.exit_code, 64);
  EXPECT_TRUE(run.err.starts_with("usage: zun3\xef\xbf\xbd-textfile [-h]")) << run.err;
  EXPECT_NE(run.err.find("\nzun3\xef\xbf\xbd-textfile: error: unrecognized or ambiguous option: "
                         "--bogus\n"),
            std::string::npos)
      << run.err;
}

TEST(TextfileWriter, VersionNamesTheProgram) {
  RunResult run = run_writer({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "zun3-doctor-textfile (zun3-doctor) " ZUN3_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(TextfileWriter, HelpNamesTheTextfile) {
  RunResult run = run_writer({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out.starts_with("usage: zun3-doctor-textfile [-h]")) << run.out;
  EXPECT_NE(run.out.find("node_exporter textfile"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/var/lib/prometheus/node-exporter/zun3_doctor.prom"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace zun3::e2e
