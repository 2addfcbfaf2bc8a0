// Cases:
//   run_families:
//     - every line is a comment or a sample of one of the run's zun3_doctor_
//       families, each family's HELP and TYPE gauge lines before its samples,
//       once, and the text ends with a line feed
//     - each check has a PASS, a WARN and a FAIL series, and only its own
//       state's is 1
//     - every sample carries the base URL label
//     - exit status (2 once a check fails), start time and duration as
//       numbers Prometheus reads
//     - daemon_info: string versions as they are, other kinds by their display
//       text, absent values and absent build-info labels empty
//     - daemon text with quotes, braces and line breaks stays inside its label
//       value: no daemon text becomes a metric or label name
//     - every label value from the daemon bounded to 128 bytes, cut between
//       characters with a mark; the base URL whole
//     - daemon_up and run_deadline_exceeded; no program's own family
//     - a program's own families after daemon_info, before the probes'
//     - each probe's ten failure reasons, its own 1, and its last status code
//     - over https, the handshake's version and cipher and the leaf's
//       identity as label values, escaped and bounded; none over http
#include "families/run_families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <vector>

#include "json/reader.h"
#include "support/golden.h"

namespace zun3 {
namespace {

// The run's families over http: those of the writer's golden file for a
// healthy daemon but its own build-info family.
const std::vector<std::string>& families() {
  static const std::vector<std::string> kFamilies = [] {
    std::vector<std::string> listed = e2e::textfile_families();
    std::erase(listed, "zun3_doctor_textfile_build_info");
    return listed;
  }();
  return kFamilies;
}

// A run over plain http with fixed checks and summary values parsed from
// JSON text.
struct Fixture {
  JsonValue status_version, contract_version, mode;
  Diagnosis run;

  Fixture(std::string_view status_version_json, std::string_view contract_version_json,
          std::string_view mode_json, BuildInfo labels) {
    status_version = parse_json(status_version_json).value();
    contract_version = parse_json(contract_version_json).value();
    mode = parse_json(mode_json).value();
    run.summary.status_version = &status_version;
    run.summary.contract_version = &contract_version;
    run.summary.mode = &mode;
    run.build_info = std::move(labels);
    add_check(run.checks, "/status", CheckStatus::pass, "HTTP 200");
    add_check(run.checks, "version_consistency", CheckStatus::fail, "status=1.5.0");
    add_check(run.checks, "safe_to_consume", CheckStatus::warn, "safe_to_consume=False");
    run.shown_url = "http://admin:***@h:9095";
    run.started_at =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1765779410125));
    run.took = std::chrono::duration<double>(0.0042);
    for (auto [probe, endpoint] : {std::pair{&run.probes[0], "/status"},
                                   {&run.probes[1], "/health"},
                                   {&run.probes[2], "/contract"},
                                   {&run.probes[3], "/metrics"}}) {
      probe->endpoint = endpoint;
    }
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(run_families(run));
    for (std::string line; std::getline(in, line);) {
      out.push_back(line);
    }
    return out;
  }

  // The sample lines of one family.
  std::vector<std::string> samples(std::string_view family) const {
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
      if (line.starts_with(std::string(family) + "{")) {
        out.push_back(line);
      }
    }
    return out;
  }
};

const char* kUrlLabel = "base_url=\"http://admin:***@h:9095\"";

Fixture healthy_fixture() {
  return Fixture(R"("1.4.2")", R"("2026.1")", R"("strict")", {"1.4.2", "2026.1"});
}

TEST(RunFamilies, FamiliesAreDeclaredOnceBeforeTheirSamples) {
  Fixture f = healthy_fixture();
  std::string text = run_families(f.run);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::map<std::string, int> helps, types;
  std::string current;
  for (const std::string& line : f.lines()) {
    if (line.starts_with("# HELP ")) {
      current = line.substr(7, line.find(' ', 7) - 7);
      ++helps[current];
      continue;
    }
    if (line.starts_with("# TYPE ")) {
      EXPECT_EQ(line, "# TYPE " + current + " gauge");
      ++types[current];
      continue;
    }
    EXPECT_TRUE(line.starts_with(current + "{")) << line << " outside family " << current;
  }
  for (const std::string& family : families()) {
    EXPECT_EQ(helps[family], 1) << family;
    EXPECT_EQ(types[family], 1) << family;
  }
  EXPECT_EQ(helps.size(), families().size());
}

TEST(RunFamilies, EachCheckHasOneSeriesPerStateAndItsOwnIsOne) {
  Fixture f = healthy_fixture();
  std::string prefix = std::string("zun3_doctor_check_state{") + kUrlLabel;
  std::vector<std::string> expected = {
      prefix + ",check=\"/status\",state=\"PASS\"} 1",
      prefix + ",check=\"/status\",state=\"WARN\"} 0",
      prefix + ",check=\"/status\",state=\"FAIL\"} 0",
      prefix + ",check=\"version_consistency\",state=\"PASS\"} 0",
      prefix + ",check=\"version_consistency\",state=\"WARN\"} 0",
      prefix + ",check=\"version_consistency\",state=\"FAIL\"} 1",
      prefix + ",check=\"safe_to_consume\",state=\"PASS\"} 0",
      prefix + ",check=\"safe_to_consume\",state=\"WARN\"} 1",
      prefix + ",check=\"safe_to_consume\",state=\"FAIL\"} 0",
  };
  EXPECT_EQ(f.samples("zun3_doctor_check_state"), expected);
}

TEST(RunFamilies, RunFiguresAreNumbers) {
  Fixture f = healthy_fixture();
  std::string labels = std::string("{") + kUrlLabel + "} ";
  EXPECT_EQ(f.samples("zun3_doctor_exit_status"),
            std::vector<std::string>{"zun3_doctor_exit_status" + labels + "2"});
  EXPECT_EQ(f.samples("zun3_doctor_last_run_timestamp_seconds"),
            std::vector<std::string>{"zun3_doctor_last_run_timestamp_seconds" + labels +
                                     "1765779410.125"});
  EXPECT_EQ(f.samples("zun3_doctor_run_duration_seconds"),
            std::vector<std::string>{"zun3_doctor_run_duration_seconds" + labels + "0.0042"});
  f.run.checks[1].status = CheckStatus::pass;
  f.run.started_at = std::chrono::system_clock::time_point(std::chrono::seconds(1765779410));
  f.run.took = std::chrono::duration<double>(1.5e-05);
  EXPECT_EQ(f.samples("zun3_doctor_exit_status").at(0), "zun3_doctor_exit_status" + labels + "0");
  EXPECT_EQ(f.samples("zun3_doctor_last_run_timestamp_seconds").at(0),
            "zun3_doctor_last_run_timestamp_seconds" + labels + "1765779410");
  EXPECT_EQ(f.samples("zun3_doctor_run_duration_seconds").at(0),
            "zun3_doctor_run_duration_seconds" + labels + "1.5e-05");
}

TEST(RunFamilies, ReachabilityAndDeadlineAreTheRunsOwn) {
  Fixture f = healthy_fixture();
  std::string labels = std::string("{") + kUrlLabel + "} ";
  // No probe connected, and the deadline cut none.
  EXPECT_EQ(f.samples("zun3_doctor_daemon_up"),
            std::vector<std::string>{"zun3_doctor_daemon_up" + labels + "0"});
  EXPECT_EQ(f.samples("zun3_doctor_run_deadline_exceeded"),
            std::vector<std::string>{"zun3_doctor_run_deadline_exceeded" + labels + "0"});
  // No program's own family.
  EXPECT_TRUE(f.samples("zun3_doctor_textfile_build_info").empty());
  f.run.probes[0].facts.connected = true;
  f.run.probes[2].facts.cut_by_deadline = true;
  EXPECT_EQ(f.samples("zun3_doctor_daemon_up").at(0), "zun3_doctor_daemon_up" + labels + "1");
  EXPECT_EQ(f.samples("zun3_doctor_run_deadline_exceeded").at(0),
            "zun3_doctor_run_deadline_exceeded" + labels + "1");
}

TEST(RunFamilies, EachProbeHasTenReasonsAndItsOwnIsOne) {
  Fixture f = healthy_fixture();
  f.run.probes[1].facts.cause = ProbeCause::http_status;
  f.run.probes[2].facts.cause = ProbeCause::invalid_json;
  f.run.probes[3].facts.cause = ProbeCause::other;
  std::vector<std::string> samples = f.samples("zun3_doctor_probe_failure_reason");
  ASSERT_EQ(samples.size(), 40u);
  const char* kReasons[] = {"none",     "connect",  "timeout",     "deadline",     "tls",
                            "redirect", "protocol", "http_status", "invalid_json", "other"};
  const char* kOwn[] = {"none", "http_status", "invalid_json", "other"};
  for (size_t probe = 0; probe < 4; ++probe) {
    for (size_t reason = 0; reason < 10; ++reason) {
      EXPECT_EQ(samples[probe * 10 + reason],
                std::string("zun3_doctor_probe_failure_reason{") + kUrlLabel + ",endpoint=\"" +
                    std::string(f.run.probes[probe].endpoint) + "\",reason=\"" + kReasons[reason] +
                    "\"} " + (std::string(kReasons[reason]) == kOwn[probe] ? "1" : "0"));
    }
  }
}

// The words node_exporter's readers see: every cause of the table, in its
// order, the last after "or".
TEST(RunFamilies, TheFailureReasonHelpNamesEveryCause) {
  Fixture f = healthy_fixture();
  const std::string help = "# HELP zun3_doctor_probe_failure_reason ";
  std::vector<std::string> lines = f.lines();
  auto line = std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(help); });
  ASSERT_NE(line, lines.end());
  EXPECT_EQ(line->substr(help.size()),
            "Whether a probe of the last run ended for the reason (1) or not (0): none (it "
            "succeeded), connect, timeout, deadline, tls, redirect, protocol, http_status, "
            "invalid_json or other.");
  size_t from = 0;
  for (const ProbeCauseRow& cause : kProbeCauseTable) {
    size_t at = line->find(std::string(cause.name), from);
    ASSERT_NE(at, std::string::npos) << cause.name;
    from = at + cause.name.size();
  }
}

TEST(RunFamilies, EachProbeHasItsLastStatusCode) {
  Fixture f = healthy_fixture();
  f.run.probes[0].facts.http_status = 200;
  f.run.probes[1].facts.http_status = 404;
  f.run.probes[2].facts.http_status = 302;
  std::string prefix = std::string("zun3_doctor_probe_http_status_code{") + kUrlLabel;
  EXPECT_EQ(f.samples("zun3_doctor_probe_http_status_code"),
            (std::vector<std::string>{
                prefix + ",endpoint=\"/status\"} 200", prefix + ",endpoint=\"/health\"} 404",
                prefix + ",endpoint=\"/contract\"} 302", prefix + ",endpoint=\"/metrics\"} 0"}));
}

CertificateFacts presented_leaf() {
  CertificateFacts leaf;
  leaf.verify = VerifyResult::untrusted;
  leaf.subject = "CN=daemon.example,O=Ops\\, Inc.";
  leaf.issuer = "CN=Ops \"Root\"";
  leaf.serial = "5f4f73e37758e0d8";
  leaf.fingerprint_sha256 = std::string(64, 'a');
  leaf.tls_version = "TLSv1.3";
  leaf.cipher = "TLS_AES_256_GCM_SHA384";
  return leaf;
}

TEST(RunFamilies, TheHandshakeAndTheLeafAreLabelValues) {
  Fixture f = healthy_fixture();
  EXPECT_TRUE(f.samples("zun3_doctor_tls_info").empty());
  EXPECT_TRUE(f.samples("zun3_doctor_certificate_info").empty());
  f.run.certificate = presented_leaf();
  EXPECT_EQ(f.samples("zun3_doctor_tls_info"),
            std::vector<std::string>{std::string("zun3_doctor_tls_info{") + kUrlLabel +
                                     ",version=\"TLSv1.3\",cipher=\"TLS_AES_256_GCM_SHA384\"} 1"});
  EXPECT_EQ(f.samples("zun3_doctor_certificate_info"),
            std::vector<std::string>{std::string("zun3_doctor_certificate_info{") + kUrlLabel +
                                     ",subject=\"CN=daemon.example,O=Ops\\\\, Inc.\""
                                     ",issuer=\"CN=Ops \\\"Root\\\"\""
                                     ",serial=\"5f4f73e37758e0d8\",fingerprint_sha256=\"" +
                                     std::string(64, 'a') + "\"} 1"});
}

TEST(RunFamilies, ALongSubjectIsCutAtTheLabelBound) {
  Fixture f = healthy_fixture();
  CertificateFacts leaf = presented_leaf();
  leaf.subject = "CN=" + std::string(300, 's');
  leaf.issuer = "CN=" + std::string(125, 'i');
  f.run.certificate = leaf;
  std::string line = f.samples("zun3_doctor_certificate_info").at(0);
  EXPECT_NE(line.find(",subject=\"CN=" + std::string(122, 's') + "...\","), std::string::npos)
      << line;
  EXPECT_NE(line.find(",issuer=\"CN=" + std::string(125, 'i') + "\","), std::string::npos) << line;
}

TEST(DaemonInfo, EveryLabelFromTheDaemonIsBounded) {
  std::string huge = "\"" + std::string(100'000, 'x') + "\"";
  // The labels are views of the /metrics text, which outlives them.
  const std::string daemon_label(2'000'000, 'y');
  const std::string contract_label(300, 'z');
  Fixture f(huge, huge, huge, {daemon_label, contract_label});
  std::string line = f.samples("zun3_doctor_daemon_info").at(0);
  EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
  EXPECT_NE(line.find("status_version=\"" + std::string(125, 'x') + "...\""), std::string::npos);
  EXPECT_NE(line.find("metrics_daemon_version=\"" + std::string(125, 'y') + "...\""),
            std::string::npos);
}

struct InfoCase {
  const char* name;
  const char* status_version;
  const char* contract_version;
  const char* mode;
  BuildInfo build_info;
  std::string labels;  // after base_url
};

class DaemonInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(DaemonInfo, CarriesTheDisplayTextOfTheValues) {
  const InfoCase& c = GetParam();
  Fixture f(c.status_version, c.contract_version, c.mode, c.build_info);
  EXPECT_EQ(f.samples("zun3_doctor_daemon_info"),
            std::vector<std::string>{std::string("zun3_doctor_daemon_info{") + kUrlLabel +
                                     c.labels + "} 1"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DaemonInfo,
    testing::Values(
        InfoCase{"Strings",
                 R"("1.4.2")",
                 R"("2026.1")",
                 R"("strict")",
                 {"1.4.2", "2026.1"},
                 ",contract_version=\"2026.1\",metrics_contract_version=\"2026.1\","
                 "metrics_daemon_version=\"1.4.2\",mode=\"strict\",status_version=\"1.4.2\""},
        // Other kinds show as the report shows them; absent labels are empty.
        InfoCase{"OtherKindsAndAbsentLabels",
                 "1.5",
                 "true",
                 R"({"a": [1, "x"]})",
                 {std::nullopt, ""},
                 ",contract_version=\"True\",metrics_contract_version=\"\","
                 "metrics_daemon_version=\"\",mode=\"{'a': [1, 'x']}\","
                 "status_version=\"1.5\""},
        // Daemon text that looks like the format stays one label value.
        InfoCase{"TextThatLooksLikeTheFormat",
                 R"("1\"} 1\nfake_metric{x=\"")",
                 R"("a\\b")",
                 R"("x\u0000\r\n")",
                 {"d\"}\n", "c\\"},
                 ",contract_version=\"a\\\\b\",metrics_contract_version=\"c\\\\\","
                 "metrics_daemon_version=\"d\\\"}\\n\",mode=\"x" +
                     std::string(1, '\0') +
                     "\r\\n\",status_version=\"1\\\"} 1\\nfake_metric{x=\\\"\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DaemonInfo, AbsentSummaryValuesAreEmpty) {
  Fixture f = healthy_fixture();
  f.run.summary = Summary{};
  f.run.build_info = BuildInfo{};
  EXPECT_EQ(
      f.samples("zun3_doctor_daemon_info"),
      std::vector<std::string>{std::string("zun3_doctor_daemon_info{") + kUrlLabel +
                               ",contract_version=\"\",metrics_contract_version=\"\","
                               "metrics_daemon_version=\"\",mode=\"\",status_version=\"\"} 1"});
}

TEST(RunFamilies, BaseUrlIsEscapedAsALabelValue) {
  Fixture f = healthy_fixture();
  f.run.shown_url = "http://h/\"a\\b\nc";
  for (const std::string& family : families()) {
    for (const std::string& line : f.samples(family)) {
      EXPECT_TRUE(line.starts_with(family + "{base_url=\"http://h/\\\"a\\\\b\\nc\",") ||
                  line.starts_with(family + "{base_url=\"http://h/\\\"a\\\\b\\nc\"}"))
          << line;
    }
  }
}

TEST(RunFamilies, AProgramsOwnFamiliesFollowTheDaemonInfo) {
  Fixture f = healthy_fixture();
  const std::string own = "# HELP own_family Own.\n# TYPE own_family gauge\nown_family 1\n";
  const std::string without = run_families(f.run);
  const std::string with = run_families(f.run, own);
  const size_t probes = without.find("# HELP zun3_doctor_probe_duration_seconds ");
  ASSERT_NE(probes, std::string::npos) << without;
  EXPECT_EQ(with, without.substr(0, probes) + own + without.substr(probes));
  const size_t info = without.find("\nzun3_doctor_daemon_info{");
  ASSERT_NE(info, std::string::npos);
  EXPECT_EQ(without.find('\n', info + 1) + 1, probes) << "daemon_info is last before the probes";
}

}  // namespace
}  // namespace zun3
