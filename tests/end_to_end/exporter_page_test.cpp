// Cases, each against the real zun3-doctor-exporter on a kernel-chosen
// loopback port with the fake daemon behind it:
//   the page at /: HTML listing each probe made, newest first, with its
//     target, module and worst check, each linking to its report by id
//   /report?id=N: the doctor's text report of that very run, for a healthy
//     daemon, a version mismatch, an unsafe contract, endpoint errors,
//     invalid JSON, a missing configuration and nothing listening: the same
//     text as the doctor prints against the same daemon, but its time
//   /probe?...&debug=true: that run's report, as /report gives it, a blank
//     line, then its families, as /probe without debug gives them
//   /config: the configuration in force as YAML a file could hold: a
//     module's user and password file but never the password; after a
//     reload, the new one
//   --history.limit: the last N kept, the older answered 404; 0 keeps none
//     and the page says the history is off, while /probe answers as ever
//   every HTML and text answer, refusals included, carries the fields that
//     keep scripts and other origins out
//   in headless Chromium, with a daemon whose version, mode and reason are
//     markup and scripts (an <img> whose onerror would run, a <script>
//     setting the title): the page and the probe's report, as rendered,
//     show that text as text, hold no element of the daemon's and keep
//     their title, so no script ran (skipped without chromium)
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "support/daemon_answers.h"
#include "support/exporter_child.h"
#include "support/node_exporter.h"
#include "support/process.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

const std::string kLoopbackOnly = "targets:\n  networks: [\"127.0.0.0/8\"]\n";

const std::string kTextType = "text/plain; charset=utf-8";
const std::string kHtmlType = "text/html; charset=utf-8";

// `report` with its Generated UTC time, the one line two runs' reports of
// the same daemon differ in, read as "<time>".
// The report with what changes from run to run masked: when it was made,
// and the milliseconds libcurl's messages say an attempt took.
std::string time_masked(std::string report) {
  const std::string kLabel = "\nGenerated UTC: ";
  if (size_t at = report.find(kLabel); at != std::string::npos) {
    size_t start = at + kLabel.size();
    report.replace(start, report.find('\n', start) - start, "<time>");
  }
  static const std::regex kAfter(R"( after [0-9]+ ms)");
  return std::regex_replace(report, kAfter, " after <time> ms");
}

Answer probe(const Exporter& exporter, const std::string& query) {
  return get(exporter.port(), "/probe?" + query);
}

TEST(ExporterPage, ListsEachProbeNewestFirstLinkingToItsReport) {
  FakeDaemon healthy("healthy");
  FakeDaemon failing("endpoint-errors");
  ASSERT_TRUE(healthy.ok() && failing.ok());
  Exporter exporter(kLoopbackOnly + "modules:\n  patient:\n    timeout: 3\n");
  ASSERT_TRUE(exporter.ok());

  EXPECT_EQ(probe(exporter, "target=" + healthy.url()).status, 200);
  EXPECT_EQ(probe(exporter, "target=" + failing.url() + "&module=patient").status, 200);

  Answer page = get(exporter.port(), "/");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.headers["content-type"], kHtmlType);
  size_t second = page.body.find("<a href=\"report?id=2\">#2</a>");
  size_t first = page.body.find("<a href=\"report?id=1\">#1</a>");
  ASSERT_NE(second, std::string::npos) << page.body;
  ASSERT_NE(first, std::string::npos) << page.body;
  EXPECT_LT(second, first);
  std::string newest = page.body.substr(second, first - second);
  std::string oldest = page.body.substr(first, page.body.find("</tr>", first) - first);
  for (const std::string& cell :
       {"<td class=\"target\">" + failing.url() + "</td>", std::string("<td>patient</td>"),
        std::string("<td class=\"fail\">FAIL</td><td>http_status</td>"),
        std::string("<td>1.4.2</td>")}) {
    EXPECT_NE(newest.find(cell), std::string::npos) << cell << " in\n" << newest;
  }
  for (const std::string& cell :
       {"<td class=\"target\">" + healthy.url() + "</td>", std::string("<td>default</td>"),
        std::string("<td class=\"pass\">PASS</td><td>none</td>")}) {
    EXPECT_NE(oldest.find(cell), std::string::npos) << cell << " in\n" << oldest;
  }
  for (const char* link :
       {"href=\"metrics\"", "href=\"config\"", "href=\"-/healthy\"", "href=\"-/ready\""}) {
    EXPECT_NE(page.body.find(link), std::string::npos) << link;
  }
}

struct ReportCase {
  std::string name;
  std::string scenario;  // "": nothing listens
  std::string finding;   // the start of a line the report must hold
};

// clang-format off
const ReportCase kReportCases[] = {
    {"Healthy", "healthy", "  [PASS] secret_safe: "},
    {"VersionMismatch", "version-mismatch", "  [FAIL] version_consistency: "},
    {"UnsafeContract", "unsafe-contract", "  [WARN] safe_to_consume: safe_to_consume=False, mode=degraded"},
    {"EndpointErrors", "endpoint-errors", "  [FAIL] /health: HTTP None HTTP Error 404"},
    {"InvalidJson", "invalid-json", "  [FAIL] /status: "},
    {"MissingConfig", "missing-config", "  [WARN] config_present: config_present=False"},
    {"NothingListening", "", "  [FAIL] /status: HTTP None "},
};
// clang-format on

class ExporterReport : public testing::TestWithParam<ReportCase> {};

TEST_P(ExporterReport, IsTheDoctorsReportOfThatRun) {
  Daemon daemon;
  daemon.scenario = GetParam().scenario;
  Target target(daemon);
  ASSERT_TRUE(target.ok());
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());
  ASSERT_EQ(probe(exporter, "target=" + target.url()).status, 200);

  Answer report = get(exporter.port(), "/report?id=1");
  ASSERT_EQ(report.status, 200) << report.body;
  EXPECT_EQ(report.headers["content-type"], kTextType);
  RunResult doctor = run_doctor({"--base-url", target.url()});
  ASSERT_NE(doctor.out.find("Generated UTC: "), std::string::npos) << doctor.out << doctor.err;
  EXPECT_EQ(time_masked(report.body), time_masked(doctor.out));
  EXPECT_NE(report.body.find(GetParam().finding), std::string::npos) << report.body;

  // Kept, not made again: the daemon saw one run's four requests.
  EXPECT_EQ(get(exporter.port(), "/report?id=1").body, report.body);
  if (!daemon.scenario.empty()) {
    EXPECT_EQ(target.requests().size(), 8u) << "the exporter's run and the doctor's";
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ExporterReport, testing::ValuesIn(kReportCases),
                         [](const auto& info) { return info.param.name; });

// The samples of an exposition, each as its name and labels, with its value
// unless the family's is a time or a duration, which differ from run to run.
std::vector<std::string> samples_but_times(const std::string& text) {
  std::vector<std::string> out;
  for (const Sample& sample : parse_samples(text)) {
    std::string line = sample.name;
    for (const auto& [label, value] : sample.labels) {
      line += " " + label + "=" + value;
    }
    if (sample.name.find("seconds") == std::string::npos) {
      line += " " + sample.value;
    }
    out.push_back(line);
  }
  return out;
}

TEST(ExporterDebug, ThatRunsReportThenItsFamilies) {
  FakeDaemon daemon("unsafe-contract");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());
  Answer plain = probe(exporter, "target=" + daemon.url());
  ASSERT_EQ(plain.status, 200);
  Answer debug = probe(exporter, "target=" + daemon.url() + "&debug=true");
  ASSERT_EQ(debug.status, 200) << debug.body;
  EXPECT_EQ(debug.headers["content-type"], kTextType);

  // The debug run is kept too: its report is the debug view's first part,
  // to the byte.
  Answer kept = get(exporter.port(), "/report?id=2");
  ASSERT_EQ(kept.status, 200);
  ASSERT_TRUE(kept.body.starts_with("ZUN-3 Doctor Report\n")) << kept.body;
  ASSERT_TRUE(debug.body.starts_with(kept.body + "\n")) << debug.body;
  std::string families = debug.body.substr(kept.body.size() + 1);
  EXPECT_TRUE(families.starts_with("# HELP ")) << families;
  std::vector<std::string> samples = samples_but_times(families);
  EXPECT_FALSE(samples.empty());
  EXPECT_EQ(samples, samples_but_times(plain.body));
  EXPECT_NE(families.find("zun3_doctor_check_state{"), std::string::npos);
  EXPECT_NE(kept.body.find("  [WARN] safe_to_consume: "), std::string::npos);
}

TEST(ExporterConfig, TheOneInForceWithoutItsPasswords) {
  TempDir secrets;
  const std::string password = "s3cret-of-the-daemon";
  std::string password_file = secrets.write("password", password + "\n");
  Exporter exporter(kLoopbackOnly +
                    "modules:\n  private:\n    timeout: 2\n    basic_auth:\n"
                    "      username: zun3\n      password_file: " +
                    password_file + "\n");
  ASSERT_TRUE(exporter.ok());
  Answer config = get(exporter.port(), "/config");
  ASSERT_EQ(config.status, 200) << config.body;
  EXPECT_EQ(config.headers["content-type"], kTextType);
  EXPECT_EQ(config.body.find(password), std::string::npos) << config.body;
  for (const std::string& line :
       {std::string("  private:\n"), std::string("    timeout: 2.0\n"),
        std::string("      username: zun3\n"), "      password_file: " + password_file + "\n",
        std::string("  networks:\n    - 127.0.0.0/8\n")}) {
    EXPECT_NE(config.body.find(line), std::string::npos) << line << " in\n" << config.body;
  }

  // What /config shows, a second exporter reads as its file and shows alike.
  Exporter again(config.body);
  ASSERT_TRUE(again.ok()) << again.log();
  EXPECT_EQ(get(again.port(), "/config").body, config.body);

  // After a reload, the configuration then in force.
  secrets.write("next.yml", kLoopbackOnly + "modules:\n  other:\n    deadline: 4\n");
  std::filesystem::rename(secrets.path() / "next.yml", exporter.config_path());
  ASSERT_EQ(Request(exporter.port(), "POST", "/-/reload").answer().status, 200);
  std::string reloaded = get(exporter.port(), "/config").body;
  EXPECT_NE(reloaded.find("  other:\n"), std::string::npos) << reloaded;
  EXPECT_EQ(reloaded.find("private"), std::string::npos) << reloaded;
}

TEST(ExporterHistory, KeepsTheLastOfTheLimit) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter(kLoopbackOnly, {"--history.limit", "2"});
  ASSERT_TRUE(exporter.ok());
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(probe(exporter, "target=" + daemon.url()).status, 200);
  }
  Answer dropped = get(exporter.port(), "/report?id=1");
  EXPECT_EQ(dropped.status, 404);
  EXPECT_EQ(dropped.body, "no probe 1 is kept: the page at / lists those that are\n");
  EXPECT_EQ(get(exporter.port(), "/report?id=2").status, 200);
  EXPECT_EQ(get(exporter.port(), "/report?id=3").status, 200);
  EXPECT_EQ(get(exporter.port(), "/report?id=4").status, 404);
  std::string page = get(exporter.port(), "/").body;
  EXPECT_NE(page.find("report?id=3"), std::string::npos);
  EXPECT_NE(page.find("report?id=2"), std::string::npos);
  EXPECT_EQ(page.find("report?id=1\""), std::string::npos);
}

TEST(ExporterHistory, LimitZeroKeepsNone) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter(kLoopbackOnly, {"--history.limit=0"});
  ASSERT_TRUE(exporter.ok());
  Answer families = probe(exporter, "target=" + daemon.url());
  ASSERT_EQ(families.status, 200);
  EXPECT_NE(families.body.find("zun3_doctor_daemon_up{"), std::string::npos);
  EXPECT_EQ(get(exporter.port(), "/report?id=1").status, 404);
  std::string page = get(exporter.port(), "/").body;
  EXPECT_NE(page.find("the history is off"), std::string::npos) << page;
  EXPECT_EQ(page.find("report?id="), std::string::npos);
  // The debug view needs no history.
  Answer debug = probe(exporter, "target=" + daemon.url() + "&debug=true");
  EXPECT_TRUE(debug.body.starts_with("ZUN-3 Doctor Report\n")) << debug.body;
}

struct HeaderCase {
  std::string name;
  std::string method;
  std::string target;
  int status;
};

const HeaderCase kHeaderCases[] = {
    {"Page", "GET", "/", 200},
    {"Report", "GET", "/report?id=1", 200},
    {"DebugView", "GET", "/probe?target={url}&debug=true", 200},
    {"Families", "GET", "/probe?target={url}", 200},
    {"Config", "GET", "/config", 200},
    {"Metrics", "GET", "/metrics", 200},
    {"Healthy", "GET", "/-/healthy", 200},
    {"ReportNotKept", "GET", "/report?id=99", 404},
    {"BadReportId", "GET", "/report?id=x", 400},
    {"UnknownPath", "GET", "/nosuch", 404},
    {"PostThePage", "POST", "/", 405},
};

class ExporterHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(ExporterHeaders, KeepScriptsAndOtherOriginsOut) {
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());
  ASSERT_EQ(probe(exporter, "target=" + daemon.url()).status, 200);
  std::string target = GetParam().target;
  if (size_t at = target.find("{url}"); at != std::string::npos) {
    target.replace(at, 5, daemon.url());
  }
  Answer answer = Request(exporter.port(), GetParam().method, target).answer();
  EXPECT_EQ(answer.status, GetParam().status) << answer.body;
  EXPECT_EQ(answer.headers["content-security-policy"],
            "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'");
  EXPECT_EQ(answer.headers["x-content-type-options"], "nosniff");
  EXPECT_EQ(answer.headers["referrer-policy"], "no-referrer");
  EXPECT_TRUE(answer.headers["content-type"].starts_with("text/"))
      << answer.headers["content-type"];
}

INSTANTIATE_TEST_SUITE_P(Paths, ExporterHeaders, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return info.param.name; });

// The first `name` on PATH that can be run; "" when there is none.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(file.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(file)) {
      return file;
    }
  }
  return "";
}

// The DOM headless Chromium renders for `url`, after the page's scripts (if
// any could run) have run: a new profile, nothing fetched but `url`, and its
// home and caches in a temporary folder. Chromium's sandbox needs a user
// other than root.
std::string rendered_dom(const std::string& chromium, const std::string& url) {
  TempDir home;
  std::vector<std::string> args = {"HOME=" + home.path().string(),
                                   "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
                                   "XDG_CACHE_HOME=" + (home.path() / "cache").string(),
                                   chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (home.path() / "profile").string()};
  if (geteuid() == 0) {
    args.push_back("--no-sandbox");
  }
  args.push_back("--dump-dom");
  args.push_back(url);
  RunResult run = run_program("/usr/bin/env", "env", args, 60);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("</html>"), std::string::npos) << run.out << run.err;
  return run.out;
}

constexpr std::string_view kImageReason = "<img src=x onerror=alert(1)>";
constexpr std::string_view kTitleScript = "<script>document.title='a script ran'</script>";
constexpr std::string_view kTitleImage = "<img src=x onerror=\"document.title='an onerror ran'\">";

// A JSON string holding `text`, which has no backslash.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

// `text` as a browser's serialised DOM shows text: & < > as references.
std::string as_dom_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return out;
}

TEST(ExporterPageInChromium, DaemonMarkupShowsAsTextAndRunsNothing) {
  std::string chromium = on_path("chromium");
  if (chromium.empty()) {
    GTEST_SKIP() << "no chromium on PATH: tools/setup.sh --for test installs it";
  }
  Daemon hostile;
  hostile.routes["/status"] = http_response(
      "{\"version\": " + json_string(kTitleImage) +
      ", \"config_present\": true, \"api_key_present\": true, \"uptime_seconds\": 3600}");
  hostile.routes["/contract"] =
      http_response("{\"version\": \"2026.1\", \"safe_to_consume\": false, \"mode\": " +
                    json_string(kTitleScript) + ", \"reason\": " + json_string(kImageReason) + "}");
  Target target(hostile);
  ASSERT_TRUE(target.ok());
  Exporter exporter(kLoopbackOnly);
  ASSERT_TRUE(exporter.ok());
  ASSERT_EQ(probe(exporter, "target=" + target.url()).status, 200);
  const std::string base = "http://127.0.0.1:" + std::to_string(exporter.port());

  std::string page = rendered_dom(chromium, base + "/");
  std::string report = rendered_dom(chromium, base + "/report?id=1");
  for (const auto& [what, dom] : {std::pair{"the page", &page}, {"the report", &report}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(dom->find("<img"), std::string::npos) << *dom;
    EXPECT_EQ(dom->find("<script"), std::string::npos) << *dom;
    EXPECT_EQ(dom->find("ran</title>"), std::string::npos) << *dom;
  }
  for (std::string_view text : {kTitleImage, kTitleScript, kImageReason}) {
    EXPECT_NE(page.find("<td>" + as_dom_text(text) + "</td>"), std::string::npos) << page;
  }
  for (auto [field, text] : {std::pair{"status_version", kTitleImage},
                             {"mode", kTitleScript},
                             {"reason", kImageReason}}) {
    EXPECT_NE(report.find("\n  " + std::string(field) + ": " + as_dom_text(text) + "\n"),
              std::string::npos)
        << report;
  }
  EXPECT_NE(page.find("<title>zun3-doctor-exporter</title>"), std::string::npos) << page;
  // A text answer has no title of its own; a script would have given it one.
  EXPECT_EQ(report.find("<title"), std::string::npos) << report;
}

}  // namespace
}  // namespace zun3::e2e
