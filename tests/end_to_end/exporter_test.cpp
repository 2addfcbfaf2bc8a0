// Cases, each against the real zun3-doctor-exporter on a kernel-chosen
// loopback port (under `timeout`, so that it ends by itself), with the fake
// daemon behind it:
//   /probe for a healthy daemon, a warning (unsafe contract), a failing one
//   (endpoint errors) and nothing listening: 200 with the exposition's
//   content type, promtool accepts the families, they are the writer's for
//   the same daemon but the writer's build-info family, the target as the
//   base_url label, and the run counted in /metrics by its worst check
//   /metrics: every family present from the start, each refusal reason at 0,
//   promtool accepts it, the process families read
//   refusals: unknown path (404), a method a path does not take (405, with
//   Allow), bad queries, an unknown module and a target carrying a password
//   (400, the password shown nowhere), a target outside targets.urls (403):
//   one line of text/plain each, counted and logged by reason
//   the run's deadline: Prometheus' scrape timeout less the offset, never
//   more than the module's deadline; a daemon that never answers is
//   `deadline` in the families, in a 200
//   busy: with one runner held by a daemon that never answers, a second
//   scrape is answered 503 and counted as busy
//   reload, by SIGHUP and POST /-/reload: a good file takes effect, a bad one
//   keeps the configuration in force, says why on standard error and in the
//   reload families
//   start: refused (64) without targets.urls or targets.networks unless
//   --target.allow-any; a bad key names the file and the line; a usage error
//   SIGTERM during a run: no new connection taken, the run answered whole,
//   then the exit is 0
//   over https, a module's ca_file is the run's trust: the daemon's own
//   certificate trusted by the module naming it, untrusted by the default
//   a module's basic_auth: the daemon is sent the credentials, its password
//   read from password_file; the families and the log show neither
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
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/daemon_answers.h"
#include "support/exporter_child.h"
#include "support/fake_daemon_child.h"
#include "support/golden.h"
#include "support/loopback.h"
#include "support/node_exporter.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

namespace zun3::e2e {
namespace {

const std::string kLoopbackOnly = "targets:\n  networks: [\"127.0.0.0/8\"]\n";

std::string probe_path(const std::string& target) {
  return "/probe?target=" + target;
}

// The value of the one sample named `name` whose labels include `labels`;
// nothing when there is none.
std::optional<std::string> value_of(const std::string& text, const std::string& name,
                                    const std::map<std::string, std::string>& labels = {}) {
  for (const Sample& sample : parse_samples(text)) {
    if (sample.name != name) {
      continue;
    }
    bool all = true;
    for (const auto& [label, value] : labels) {
      auto it = sample.labels.find(label);
      all = all && it != sample.labels.end() && it->second == value;
    }
    if (all) {
      return sample.value;
    }
  }
  return std::nullopt;
}

// The families an exposition declares with its TYPE lines.
std::set<std::string> families_of(const std::string& text) {
  std::set<std::string> names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("# TYPE ")) {
      names.insert(line.substr(7, line.find(' ', 7) - 7));
    }
  }
  return names;
}

void expect_promtool_accepts(const TempDir& dir, const std::string& text) {
  std::string file = dir.write("scrape.prom", text);
  RunResult lint = promtool_check_metrics(file);
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err << "\n" << text;
}

void expect_one_line(const Answer& answer) {
  EXPECT_EQ(answer.headers.at("content-type"), "text/plain; charset=utf-8");
  ASSERT_FALSE(answer.body.empty());
  EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1) << answer.body;
}

// ---------------------------------------------------------------------------

struct ProbeCase {
  std::string name;
  std::string scenario;  // "" for a port nothing listens on
  std::string exit_status;
  std::string daemon_up;
  std::string outcome;
};

const ProbeCase kProbeCases[] = {
    {"Healthy", "healthy", "0", "1", "pass"},
    {"UnsafeContractWarns", "unsafe-contract", "0", "1", "warn"},
    {"EndpointErrorsFail", "endpoint-errors", "2", "1", "fail"},
    {"NothingListening", "", "2", "0", "fail"},
};

class ExporterProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(ExporterProbe, AnswersTheWritersFamiliesForTheRun) {
  const ProbeCase& c = GetParam();
  std::optional<FakeDaemon> daemon;
  std::string target;
  const RefusingPort refusing;
  if (c.scenario.empty()) {
    target = refusing.url();
  } else {
    daemon.emplace(c.scenario);
    ASSERT_TRUE(daemon->ok());
    target = daemon->url();
  }
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());

  Answer answer = get(exporter.port(), probe_path(target + "/"));
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
  expect_promtool_accepts(exporter.dir(), answer.body);
  EXPECT_EQ(value_of(answer.body, "zun3_doctor_exit_status"), c.exit_status);
  EXPECT_EQ(value_of(answer.body, "zun3_doctor_daemon_up"), c.daemon_up);
  for (const Sample& sample : parse_samples(answer.body)) {
    EXPECT_EQ(sample.labels.at("base_url"), target) << sample.name;
  }

  // The writer's families for the same daemon, but its own build info.
  std::string file = exporter.dir().path() / "writer.prom";
  RunResult writer = run_program(TEXTFILE_BIN, "zun3-doctor-textfile",
                                 {"--base-url", target, "--output", file}, 60);
  ASSERT_NE(writer.exit_code, 1) << writer.err;
  std::set<std::string> expected = families_of(read_file(file));
  ASSERT_EQ(expected.erase("zun3_doctor_textfile_build_info"), 1u);
  EXPECT_EQ(families_of(answer.body), expected);
  EXPECT_EQ(value_of(read_file(file), "zun3_doctor_exit_status"), c.exit_status);

  Answer metrics = get(exporter.port(), "/metrics");
  ASSERT_EQ(metrics.status, 200);
  for (const std::string outcome : {"pass", "warn", "fail"}) {
    EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_probes_total", {{"outcome", outcome}}),
              outcome == c.outcome ? "1" : "0")
        << outcome;
  }
  EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_probe_duration_seconds_count"), "1");
  EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_runs_in_flight"), "0");
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ExporterProbe, testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return info.param.name; });

TEST(ExporterMetrics, EveryFamilyFromTheStart) {
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());
  Answer metrics = get(exporter.port(), "/metrics");
  ASSERT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
  expect_promtool_accepts(exporter.dir(), metrics.body);

  std::set<std::string> families = families_of(metrics.body);
  for (const std::string family :
       {"zun3_doctor_exporter_probes_total", "zun3_doctor_exporter_probe_duration_seconds",
        "zun3_doctor_exporter_runs_in_flight", "zun3_doctor_exporter_requests_refused_total",
        "zun3_doctor_exporter_config_last_reload_successful",
        "zun3_doctor_exporter_config_last_reload_success_timestamp_seconds",
        "zun3_doctor_exporter_build_info", "process_cpu_seconds_total",
        "process_resident_memory_bytes", "process_virtual_memory_bytes", "process_open_fds",
        "process_max_fds", "process_start_time_seconds"}) {
    EXPECT_TRUE(families.contains(family)) << family << " missing from\n" << metrics.body;
  }
  for (const std::string reason :
       {"busy", "bad_request", "forbidden", "not_found", "method_not_allowed", "unauthorized",
        "too_large", "too_many_connections"}) {
    EXPECT_EQ(
        value_of(metrics.body, "zun3_doctor_exporter_requests_refused_total", {{"reason", reason}}),
        "0")
        << reason;
  }
  for (const std::string outcome : {"pass", "warn", "fail"}) {
    EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_probes_total", {{"outcome", outcome}}),
              "0");
  }
  EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_build_info", {{"version", ZUN3_VERSION}}),
            "1");
  EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_config_last_reload_successful"), "1");
  EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_probe_duration_seconds_bucket",
                     {{"le", "+Inf"}}),
            "0");

  // The process is this one, started a moment ago, with its descriptors.
  double started = std::stod(value_of(metrics.body, "process_start_time_seconds").value_or("0"));
  double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LT(now - started, 60);
  EXPECT_GE(now - started, -1);
  EXPECT_GT(std::stod(value_of(metrics.body, "process_open_fds").value_or("0")), 2);
  EXPECT_GT(std::stod(value_of(metrics.body, "process_resident_memory_bytes").value_or("0")), 0);

  for (const std::string path : {"/-/healthy", "/-/ready"}) {
    Answer answer = get(exporter.port(), path);
    EXPECT_EQ(answer.status, 200) << path;
    EXPECT_EQ(answer.body, "OK\n") << path;
  }
  EXPECT_EQ(exporter.stop(), 0);
}

struct RefusalCase {
  std::string name;
  std::string method;
  std::string target;
  int status;
  std::string reason;
  std::string allow;  // the Allow header of a 405
};

const RefusalCase kRefusalCases[] = {
    {"UnknownPath", "GET", "/probes?target=http://127.0.0.1:1", 404, "not_found", ""},
    {"PathBesideThePage", "GET", "/index.html", 404, "not_found", ""},
    {"PostThePage", "POST", "/", 405, "method_not_allowed", "GET"},
    {"ReportPathDeeper", "GET", "/report/1", 404, "not_found", ""},
    {"ReportBadId", "GET", "/report?id=1x", 400, "bad_request", ""},
    {"ReportNoId", "GET", "/report", 400, "bad_request", ""},
    {"ReportNotKept", "GET", "/report?id=1", 404, "not_found", ""},
    {"PostReport", "POST", "/report?id=1", 405, "method_not_allowed", "GET"},
    {"PostProbe", "POST", "/probe?target=http://127.0.0.1:1", 405, "method_not_allowed", "GET"},
    {"DeleteMetrics", "DELETE", "/metrics", 405, "method_not_allowed", "GET"},
    {"GetReload", "GET", "/-/reload", 405, "method_not_allowed", "POST"},
    {"NoTarget", "GET", "/probe", 400, "bad_request", ""},
    {"EmptyTarget", "GET", "/probe?target=", 400, "bad_request", ""},
    {"RepeatedTarget", "GET", "/probe?target=http://127.0.0.1:1&target=http://127.0.0.1:2", 400,
     "bad_request", ""},
    {"BadPercentEncoding", "GET", "/probe?target=http://127.0.0.1:1%zz", 400, "bad_request", ""},
    {"UnknownModule", "GET", "/probe?target=http://127.0.0.1:1&module=nosuch", 400, "bad_request",
     ""},
    {"TargetWithPassword", "GET", "/probe?target=http://admin:s3cret@127.0.0.1:1", 400,
     "bad_request", ""},
    {"TargetWithEncodedPassword", "GET",
     "/probe?target=http%3A%2F%2Fadmin%3As3cret%40127.0.0.1%3A1", 400, "bad_request", ""},
    {"TargetOutsideTheUrls", "GET", "/probe?target=http://10.1.2.3:9095", 403, "forbidden", ""},
};

class ExporterRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ExporterRefusal, OneLineCountedAndLogged) {
  const RefusalCase& c = GetParam();
  Exporter exporter(kLoopbackOnly + "  urls: [\"http://127.0.0.1:1\"]\n");
  ASSERT_TRUE(exporter.ok());
  Answer answer = Request(exporter.port(), c.method, c.target).answer();
  EXPECT_EQ(answer.status, c.status) << answer.body;
  expect_one_line(answer);
  if (c.allow.empty()) {
    EXPECT_FALSE(answer.headers.contains("allow"));
  } else {
    EXPECT_EQ(answer.headers["allow"], c.allow);
  }
  EXPECT_EQ(answer.body.find("s3cret"), std::string::npos) << answer.body;

  Answer metrics = get(exporter.port(), "/metrics");
  EXPECT_EQ(
      value_of(metrics.body, "zun3_doctor_exporter_requests_refused_total", {{"reason", c.reason}}),
      "1");
  EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_probe_duration_seconds_count"), "0");
  ASSERT_TRUE(exporter.log_shows("reason=" + c.reason)) << exporter.log();
  EXPECT_EQ(exporter.stop(), 0);
  // One line on standard error for the refusal, beside the start and the
  // stop; the password in none.
  std::string log = exporter.log();
  size_t lines = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    lines += line.find("level=warn") != std::string::npos;
    EXPECT_TRUE(line.starts_with("ts=")) << line;
  }
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Requests, ExporterRefusal, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return info.param.name; });

// Spellings of the loopback address a target may use to reach what the
// networks rule keeps out: each is refused at every connection it would
// open, so nothing reaches the daemon listening there; with loopback allowed
// each is probed.
struct SpellingCase {
  std::string name;
  std::string host;  // the target's host, the daemon's port after it
};

const SpellingCase kSpellingCases[] = {
    {"DottedDecimal", "127.0.0.1"},
    {"Hexadecimal", "0x7f000001"},
    {"OneNumber", "2130706433"},
    {"ShortForm", "127.1"},
    {"Octal", "0177.0.0.1"},
    {"Localhost", "localhost"},
    {"MappedIpv6", "[::ffff:127.0.0.1]"},
};

class ExporterNetworks : public testing::TestWithParam<SpellingCase> {};

TEST_P(ExporterNetworks, EverySpellingOfAnAddressIsCheckedWhereItConnects) {
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "loopback allowed" : "loopback outside the networks");
    FakeDaemon daemon("healthy");
    ASSERT_TRUE(daemon.ok());
    Exporter exporter(allowed ? "targets:\n  networks: [\"127.0.0.0/8\", \"::1/128\"]\n"
                              : "targets:\n  networks: [\"10.0.0.0/8\"]\n");
    ASSERT_TRUE(exporter.ok());
    const std::string target = "http://" + GetParam().host + ":" + std::to_string(daemon.port());
    Answer answer = get(exporter.port(), probe_path(target));
    if (answer.status != 200) {
      // Refused before any run: never allowed through either.
      EXPECT_FALSE(allowed) << answer.status << " " << answer.body;
      EXPECT_TRUE(daemon.requests().empty());
      continue;
    }
    EXPECT_EQ(value_of(answer.body, "zun3_doctor_daemon_up"), allowed ? "1" : "0") << answer.body;
    EXPECT_EQ(daemon.requests().size(), allowed ? 4u : 0u);
    if (!allowed) {
      EXPECT_EQ(value_of(answer.body, "zun3_doctor_probe_failure_reason",
                         {{"endpoint", "/status"}, {"reason", "connect"}}),
                "1")
          << answer.body;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Spellings, ExporterNetworks, testing::ValuesIn(kSpellingCases),
                         [](const auto& info) { return info.param.name; });

TEST(ExporterRefusal, OversizedHeadIsTooLarge) {
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());
  Answer answer =
      Request(exporter.port(), "GET", "/metrics", {"X-Filler: " + std::string(16384, 'a')})
          .answer();
  EXPECT_EQ(answer.status, 431);
  expect_one_line(answer);
  Answer metrics = get(exporter.port(), "/metrics");
  EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_requests_refused_total",
                     {{"reason", "too_large"}}),
            "1");
}

// ---------------------------------------------------------------------------

struct DeadlineCase {
  std::string name;
  std::string module_deadline;       // "" for the default
  std::vector<std::string> headers;  // of the scrape
  std::vector<std::string> exporter_args;
  double at_least;  // seconds the run took, at least
  double below;     // and less than
};

const DeadlineCase kDeadlineCases[] = {
    {"ScrapeTimeoutLessTheOffset", "", {"X-Prometheus-Scrape-Timeout-Seconds: 1.5"}, {}, 0.9, 1.4},
    {"OwnOffset",
     "",
     {"X-Prometheus-Scrape-Timeout-Seconds: 1.5"},
     {"--timeout-offset", "1"},
     0.4,
     0.9},
    {"NeverMoreThanTheModules", "0.8", {"X-Prometheus-Scrape-Timeout-Seconds: 30"}, {}, 0.7, 1.3},
    {"TheModulesWithoutTheHeader", "1", {}, {}, 0.9, 1.5},
    {"TheModulesForAnUnreadableHeader",
     "1",
     {"X-Prometheus-Scrape-Timeout-Seconds: soon"},
     {},
     0.9,
     1.5},
};

class ExporterDeadline : public testing::TestWithParam<DeadlineCase> {};

TEST_P(ExporterDeadline, BoundsTheRunOfADaemonThatNeverAnswers) {
  const DeadlineCase& c = GetParam();
  FakeDaemon daemon("hang");
  ASSERT_TRUE(daemon.ok());
  std::string config = kLoopbackOnly;
  if (!c.module_deadline.empty()) {
    config += "modules:\n  default:\n    deadline: " + c.module_deadline + "\n";
  }
  Exporter exporter(config, c.exporter_args);
  ASSERT_TRUE(exporter.ok());

  Answer answer = get(exporter.port(), probe_path(daemon.url()), c.headers);
  ASSERT_EQ(answer.status, 200) << answer.body;
  expect_promtool_accepts(exporter.dir(), answer.body);
  EXPECT_EQ(value_of(answer.body, "zun3_doctor_run_deadline_exceeded"), "1");
  for (const std::string endpoint : {"/status", "/health", "/contract", "/metrics"}) {
    EXPECT_EQ(value_of(answer.body, "zun3_doctor_probe_failure_reason",
                       {{"endpoint", endpoint}, {"reason", "deadline"}}),
              "1")
        << endpoint;
  }
  double took = std::stod(value_of(answer.body, "zun3_doctor_run_duration_seconds").value_or("-1"));
  EXPECT_GE(took, c.at_least);
  EXPECT_LT(took, c.below);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ExporterDeadline, testing::ValuesIn(kDeadlineCases),
                         [](const auto& info) { return info.param.name; });

TEST(ExporterBusy, NoFreeRunnerBeforeTheDeadlineIs503) {
  FakeDaemon daemon("hang");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter(kLoopbackOnly, {"--probe.concurrency", "1"});
  ASSERT_TRUE(exporter.ok());

  Request first(exporter.port(), "GET", probe_path(daemon.url()),
                {"X-Prometheus-Scrape-Timeout-Seconds: 2.5"});
  // The one runner is taken before the second scrape comes.
  const auto deadline = deadline_after(10);
  while (value_of(get(exporter.port(), "/metrics").body, "zun3_doctor_exporter_runs_in_flight") !=
             "1" &&
         Clock::now() < deadline) {
    usleep(20000);
  }
  Answer second =
      get(exporter.port(), probe_path(daemon.url()), {"X-Prometheus-Scrape-Timeout-Seconds: 1"});
  EXPECT_EQ(second.status, 503) << second.body;
  expect_one_line(second);
  EXPECT_EQ(second.body.find("zun3_doctor"), std::string::npos) << second.body;

  // The run that held the runner is answered whole, its deadline in the families.
  Answer answer = first.answer();
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(value_of(answer.body, "zun3_doctor_run_deadline_exceeded"), "1");

  Answer metrics = get(exporter.port(), "/metrics");
  EXPECT_EQ(
      value_of(metrics.body, "zun3_doctor_exporter_requests_refused_total", {{"reason", "busy"}}),
      "1");
  EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_probes_total", {{"outcome", "fail"}}),
            "1");
  EXPECT_TRUE(exporter.log_shows("reason=busy target=" + daemon.url())) << exporter.log();
}

// ---------------------------------------------------------------------------

// Whether the scrape of /probe for `target` is answered with families (200)
// or refused by the urls rule (403).
int probe_status(Exporter& exporter, const std::string& target) {
  return get(exporter.port(), probe_path(target)).status;
}

std::string reload_timestamp(Exporter& exporter) {
  return value_of(get(exporter.port(), "/metrics").body,
                  "zun3_doctor_exporter_config_last_reload_success_timestamp_seconds")
      .value_or("");
}

struct ReloadCase {
  std::string name;
  bool by_signal;  // SIGHUP, or POST /-/reload
};

const ReloadCase kReloadCases[] = {{"BySighup", true}, {"ByPost", false}};

class ExporterReload : public testing::TestWithParam<ReloadCase> {
 protected:
  // Reloads; with POST, returns its answer's status, with SIGHUP 0.
  int reload(Exporter& exporter) {
    if (GetParam().by_signal) {
      exporter.signal(SIGHUP);
      return 0;
    }
    return Request(exporter.port(), "POST", "/-/reload").answer().status;
  }
};

TEST_P(ExporterReload, AGoodFileTakesEffect) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter("targets:\n  urls: [\"http://192.0.2.1:\"]\n");
  ASSERT_TRUE(exporter.ok());
  ASSERT_EQ(probe_status(exporter, daemon.url()), 403);
  std::string before = reload_timestamp(exporter);

  exporter.dir().write("exporter.yml", kLoopbackOnly);
  int status = reload(exporter);
  if (GetParam().by_signal) {
    ASSERT_TRUE(exporter.log_shows("msg=\"configuration reloaded\"")) << exporter.log();
  } else {
    EXPECT_EQ(status, 200);
  }
  EXPECT_EQ(probe_status(exporter, daemon.url()), 200);
  EXPECT_NE(reload_timestamp(exporter), before);
  EXPECT_EQ(value_of(get(exporter.port(), "/metrics").body,
                     "zun3_doctor_exporter_config_last_reload_successful"),
            "1");
}

struct BadFile {
  std::string name;
  std::string text;
  std::string said;  // what the log line says of it
};

TEST_P(ExporterReload, ABadFileKeepsTheConfigurationInForce) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());
  for (const BadFile& bad : {
           BadFile{"UnknownKey", kLoopbackOnly + "modulez: {}\n", "modulez"},
           BadFile{"NotYaml", "targets: [\n", "exporter.yml"},
           BadFile{"NoAllowlist", "modules: {}\n", "--target.allow-any"},
       }) {
    SCOPED_TRACE(bad.name);
    std::string before = reload_timestamp(exporter);
    size_t logged = exporter.log().size();
    exporter.dir().write("exporter.yml", bad.text);
    int status = reload(exporter);
    if (!GetParam().by_signal) {
      EXPECT_EQ(status, 500);
    }
    ASSERT_TRUE(exporter.log_shows("level=error")) << exporter.log();
    const auto deadline = deadline_after(10);
    while (exporter.log().find("level=error", logged) == std::string::npos &&
           Clock::now() < deadline) {
      usleep(20000);
    }
    std::string line = exporter.log().substr(logged);
    EXPECT_NE(line.find("level=error"), std::string::npos) << exporter.log();
    EXPECT_NE(line.find(bad.said), std::string::npos) << line;
    Answer metrics = get(exporter.port(), "/metrics");
    EXPECT_EQ(value_of(metrics.body, "zun3_doctor_exporter_config_last_reload_successful"), "0");
    EXPECT_EQ(reload_timestamp(exporter), before);
    EXPECT_EQ(probe_status(exporter, daemon.url()), 200);
    // The loopback networks still in force: an address outside them is
    // never connected to.
    Answer outside = get(exporter.port(), probe_path("http://192.0.2.1:9095"));
    EXPECT_EQ(outside.status, 200);
    EXPECT_EQ(value_of(outside.body, "zun3_doctor_probe_failure_reason",
                       {{"endpoint", "/status"}, {"reason", "connect"}}),
              "1")
        << outside.body;

    // Back to the good file for the next one.
    exporter.dir().write("exporter.yml", kLoopbackOnly);
    reload(exporter);
    const auto restored = deadline_after(10);
    while (value_of(get(exporter.port(), "/metrics").body,
                    "zun3_doctor_exporter_config_last_reload_successful") != "1" &&
           Clock::now() < restored) {
      usleep(20000);
    }
  }
  EXPECT_EQ(exporter.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ExporterReload, testing::ValuesIn(kReloadCases),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------

struct StartCase {
  std::string name;
  std::string config;  // "" for no file at all
  std::vector<std::string> args;
  std::vector<std::string> said;  // on standard error
};

const StartCase kStartCases[] = {
    {"NoAllowlist",
     "modules:\n  default:\n    timeout: 2\n",
     {},
     {"exporter.yml", "--target.allow-any"}},
    {"EmptyFile", "", {}, {"exporter.yml", "--target.allow-any"}},
    {"UnknownKey",
     "targets:\n  networks: [\"127.0.0.0/8\"]\n  hosts: []\n",
     {},
     {"exporter.yml:3", "hosts"}},
    {"NoSuchFile",
     "",
     {"--config.file", "/nonexistent/exporter.yml"},
     {"/nonexistent/exporter.yml"}},
    {"UnknownOption",
     kLoopbackOnly,
     {"--web.listen", "127.0.0.1:0", "--frobnicate"},
     {"usage: zun3-doctor-exporter", "--frobnicate"}},
    {"BadListenAddress",
     kLoopbackOnly,
     {"--web.listen-address", "127.0.0.1"},
     {"--web.listen-address"}},
    {"NoRunners", kLoopbackOnly, {"--probe.concurrency", "0"}, {"--probe.concurrency"}},
};

class ExporterStart : public testing::TestWithParam<StartCase> {};

TEST_P(ExporterStart, RefusedWithTheUsageStatus) {
  const StartCase& c = GetParam();
  TempDir dir;
  std::string config = dir.write("exporter.yml", c.config);
  std::vector<std::string> args{"--config.file", config, "--web.listen-address", "127.0.0.1:0"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult run = run_program(EXPORTER_BIN, "zun3-doctor-exporter", args, 20);
  EXPECT_EQ(run.exit_code, 64) << run.err;
  EXPECT_EQ(run.out, "");
  for (const std::string& text : c.said) {
    EXPECT_NE(run.err.find(text), std::string::npos) << text << " not in:\n" << run.err;
  }
  EXPECT_EQ(run.err.find("Listening"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExporterStart, testing::ValuesIn(kStartCases),
                         [](const auto& info) { return info.param.name; });

TEST(ExporterStart, AllowAnyStartsWithoutAnAllowlist) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter("modules:\n  default:\n    timeout: 2\n", {"--target.allow-any"});
  ASSERT_TRUE(exporter.ok());
  EXPECT_EQ(probe_status(exporter, daemon.url()), 200);
  EXPECT_EQ(exporter.stop(), 0);
}

TEST(ExporterStart, HelpNamesThePathsAndTheDefaults) {
  RunResult run = run_program(EXPORTER_BIN, "zun3-doctor-exporter", {"--help"}, 20);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string text :
       {"usage: zun3-doctor-exporter", "/probe?target=", "/etc/zun3-doctor/exporter.yml", ":9196",
        "--probe.concurrency", "--timeout-offset", "--target.allow-any", "(default: 0.5)"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  RunResult version = run_program(EXPORTER_BIN, "zun3-doctor-exporter", {"--version"}, 20);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "zun3-doctor-exporter (zun3-doctor) " ZUN3_VERSION "\n");
}

TEST(ExporterStop, SigtermDuringARunAnswersItWhole) {
  FakeDaemon daemon("hang");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());

  Request scrape(exporter.port(), "GET", probe_path(daemon.url()),
                 {"X-Prometheus-Scrape-Timeout-Seconds: 2"});
  const auto deadline = deadline_after(10);
  while (value_of(get(exporter.port(), "/metrics").body, "zun3_doctor_exporter_runs_in_flight") !=
             "1" &&
         Clock::now() < deadline) {
    usleep(20000);
  }
  exporter.signal(SIGTERM);
  ASSERT_TRUE(exporter.log_shows("msg=\"stopping")) << exporter.log();
  // It takes no new connection meanwhile.
  bool refused = false;
  for (const auto until = deadline_after(5); !refused && Clock::now() < until;) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(exporter.port()));
    refused = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
              errno == ECONNREFUSED;
    close(fd);
    usleep(10000);
  }
  EXPECT_TRUE(refused);

  Answer answer = scrape.answer();
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers["connection"], "close");
  expect_promtool_accepts(exporter.dir(), answer.body);
  EXPECT_EQ(value_of(answer.body, "zun3_doctor_run_deadline_exceeded"), "1");
  EXPECT_EQ(exporter.wait(10), 0) << exporter.log();
}

// A loopback server that answers every request 404, closing, and keeps the
// head of each; it stops after `requests` heads or 20 seconds.
class HeadRecorder {
 public:
  explicit HeadRecorder(size_t requests) {
    listener_ = loopback_listener(port_);
    if (listener_ < 0) {
      return;
    }
    thread_ = std::thread([this, requests] {
      const auto deadline = deadline_after(20);
      while (heads_.size() < requests && Clock::now() < deadline) {
        pollfd entry{listener_, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) {
          continue;
        }
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          continue;
        }
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos && Clock::now() < deadline) {
          pollfd in{fd, POLLIN, 0};
          if (poll(&in, 1, 100) > 0 && !drain(fd, head)) {
            break;
          }
        }
        const std::string reply =
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(fd);
        heads_.push_back(head);
      }
    });
  }
  ~HeadRecorder() { heads(); }

  bool ok() const { return listener_ >= 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Waits for the server's end and returns the heads it read.
  const std::vector<std::string>& heads() {
    if (thread_.joinable()) {
      thread_.join();
    }
    if (listener_ >= 0) {
      close(listener_);
      listener_ = -1;
    }
    return heads_;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::string> heads_;
};

TEST(ExporterCredentials, TheModulesBasicAuthReachesTheDaemonOnly) {
  HeadRecorder daemon(4);
  ASSERT_TRUE(daemon.ok());
  TempDir secrets;
  std::string password_file = secrets.write("password", "p@ss:w/rd %\n");
  Exporter exporter(kLoopbackOnly +
                    "modules:\n  private:\n    basic_auth:\n      username: zun3\n"
                    "      password_file: " +
                    password_file + "\n");
  ASSERT_TRUE(exporter.ok());

  Answer answer = get(exporter.port(), probe_path(daemon.url()) + "&module=private");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const std::vector<std::string>& heads = daemon.heads();
  ASSERT_EQ(heads.size(), 4u);
  for (const std::string& head : heads) {
    // "zun3:p@ss:w/rd %" in base64.
    EXPECT_NE(head.find("\r\nAuthorization: Basic enVuMzpwQHNzOncvcmQgJQ==\r\n"), std::string::npos)
        << head;
  }
  for (const Sample& sample : parse_samples(answer.body)) {
    EXPECT_EQ(sample.labels.at("base_url"), daemon.url()) << sample.name;
  }
  EXPECT_EQ(answer.body.find("p@ss"), std::string::npos);
  EXPECT_EQ(answer.body.find("zun3:"), std::string::npos);
  EXPECT_EQ(exporter.stop(), 0);
  EXPECT_EQ(exporter.log().find("p@ss"), std::string::npos) << exporter.log();
}

struct TrustCase {
  std::string name;
  bool own_bundle;  // a module whose ca_file is the daemon's certificate
  std::string verify_result;
  std::string exit_status;
};

const TrustCase kTrustCases[] = {
    {"ModulesCaFile", true, "ok", "0"},
    {"SystemTrustOnly", false, "untrusted", "2"},
};

class ExporterTrust : public testing::TestWithParam<TrustCase> {};

TEST_P(ExporterTrust, TheModulesCaFileIsTheRunsTrust) {
  const TrustCase& c = GetParam();
  TlsServer daemon(healthy_files(), "IP:127.0.0.1");
  ASSERT_TRUE(daemon.ok());
  std::string config = "targets:\n  networks: [\"127.0.0.0/8\"]\n";
  std::string query = probe_path(daemon.url());
  if (c.own_bundle) {
    config += "modules:\n  own:\n    ca_file: " + daemon.certificate() + "\n";
    query += "&module=own";
  }
  Exporter exporter(config);
  ASSERT_TRUE(exporter.ok());
  Answer answer = get(exporter.port(), query);
  ASSERT_EQ(answer.status, 200) << answer.body;
  expect_promtool_accepts(exporter.dir(), answer.body);
  EXPECT_EQ(
      value_of(answer.body, "zun3_doctor_certificate_verify_result", {{"result", c.verify_result}}),
      "1")
      << answer.body;
  EXPECT_EQ(value_of(answer.body, "zun3_doctor_exit_status"), c.exit_status);
}

INSTANTIATE_TEST_SUITE_P(Bundles, ExporterTrust, testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return info.param.name; });

// The trust of a module is read once, outside the runs, and read again once
// its file changes: a bundle replaced while the exporter runs is the trust of
// the runs that start after, without a restart.
TEST(ExporterTrustReload, AReplacedBundleIsTheTrustOfTheRunsAfter) {
  TlsServer daemon(healthy_files(), "IP:127.0.0.1");
  ASSERT_TRUE(daemon.ok());
  TempDir trust;
  const std::string bundle = trust.write("bundle.pem", "");
  Exporter exporter(
      "targets:\n  networks: [\"127.0.0.0/8\"]\nmodules:\n  own:\n    ca_file: " + bundle + "\n");
  ASSERT_TRUE(exporter.ok());
  const std::string query = probe_path(daemon.url()) + "&module=own";
  auto verdict = [&] {
    return value_of(get(exporter.port(), query).body, "zun3_doctor_certificate_verify_result",
                    {{"result", "ok"}});
  };
  EXPECT_EQ(verdict(), "0") << "an empty bundle trusts nothing";
  trust.write("bundle.pem", read_file(daemon.certificate()));
  const auto deadline = deadline_after(20);
  std::optional<std::string> now = verdict();
  while (now != "1" && Clock::now() < deadline) {
    usleep(200000);
    now = verdict();
  }
  EXPECT_EQ(now, "1") << "the replaced bundle was not read again";
  EXPECT_EQ(exporter.stop(), 0);
}

// For every scenario of the fake daemon, /probe answers what the writer
// writes for the same run (its golden file, times masked) but the writer's
// own build-info family: same bounds, same families, same values.
class ExporterGolden : public testing::TestWithParam<std::string> {};

TEST_P(ExporterGolden, ProbeIsTheWritersFileButItsBuildInfo) {
  FakeDaemon daemon(GetParam(), golden_daemon_arguments(GetParam()));
  ASSERT_TRUE(daemon.ok());
  // The writer's run in the golden files: --timeout 0.5 --deadline 5.
  Exporter exporter(kLoopbackOnly + "modules:\n  default:\n    timeout: 0.5\n    deadline: 5\n");
  ASSERT_TRUE(exporter.ok());
  Answer answer =
      get(exporter.port(), probe_path(daemon.url()), {"X-Prometheus-Scrape-Timeout-Seconds: 10"});
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(masked_exposition(answer.body, daemon.port()),
            without_family(read_golden("textfile", GetParam()), "zun3_doctor_textfile_build_info"));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ExporterGolden, testing::ValuesIn(fake_daemon_scenarios()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           bool upper = true;
                           for (char c : info.param) {
                             if (c == '-') {
                               upper = true;
                               continue;
                             }
                             name += upper ? static_cast<char>(std::toupper(c)) : c;
                             upper = false;
                           }
                           return name;
                         });

}  // namespace
}  // namespace zun3::e2e
