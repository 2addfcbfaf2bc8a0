// The doctor binary against daemons that are broken, overloaded or not what
// they claim to be. Whatever arrives, a run ends within its timeouts, writes
// one complete report and exits by its checks.
#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "http/bodies.h"
#include "http/response.h"
#include "support/daemon_answers.h"
#include "support/fake_daemon_child.h"
#include "support/process.h"
#include "support/raw_server.h"
#include "support/report_lines.h"
#include "support/target.h"
#include "support/temp_dir.h"
#include "support/text_match.h"
#include "support/tls_server.h"

namespace zun3::e2e {
namespace {

// One hostile run: the server, the doctor's options and what must come out.
struct HostileCase {
  // Becomes the last part of the gtest case name, so it must be letters, digits or underscores and
  // unique within its table.
  std::string name;
  // Handed to Target, which plays the server for the run. The setters below fill separate members
  // of it, so on_ipv6() can be combined with a scenario, routes or raw replies.
  Daemon daemon;
  std::vector<std::string> args = {"--base-url", "{url}"};  // {url} and {port} filled in
  // Compared with both the text and the --json run. WARN lines do not change it: HugeNumbers
  // expects a WARN for api_key_present and still exits 0.
  int exit_code = 0;
  // Each entry needs some matching line anywhere in the report. Order, and lines that no entry
  // mentions, are not checked here; expect_text_report() holds the fixed layout. Placeholders are
  // filled in before matching.
  std::vector<std::string> lines;  // text report lines, '*' matching any run of characters
  // Plain substrings, unlike `lines`: a '*' here would be looked for literally, and a part may
  // span several lines, with the report's indentation spelled out.
  std::vector<std::string> json;   // in the --json report; empty: no --json run
  // Unset and empty differ: unset skips the check, while an empty list demands that the server saw
  // no request at all. The order counts too.
  std::optional<std::vector<std::string>> requests;  // all the server saw
  // Searched in stdout and stderr of each run made. These strings are compared as written, without
  // filling in {url} or {port}.
  std::vector<std::string> absent;                   // in no output at all
  // When not empty, the doctor is started through env with these settings in front of it; {url}
  // and {port} are filled in here as well.
  std::vector<std::string> env;  // NAME=value settings for the doctor's environment
  // The lower bound shows that a timeout was really waited out and did not fire early. The --json
  // run is not held to either bound.
  double min_seconds = 0;        // bounds on the text run's wall time
  double max_seconds = 30;

  // The name alone makes a complete case: the defaults describe a run that exits 0 within 30
  // seconds. The setters return a reference to the same object, so a chain works on the temporary
  // and the table then copies it.
  explicit HostileCase(std::string case_name) : name(std::move(case_name)) {}

  // Sets the scenario and its options together, so a call without options also clears those given
  // before.
  HostileCase& scenario(std::string s, std::vector<std::string> options = {}) {
    daemon.scenario = std::move(s);
    daemon.args = std::move(options);
    return *this;
  }
  // An empty scenario name is the request for a target without a server. Such a target still has a
  // {port}, which ConnectionRefused uses in its expected lines.
  HostileCase& nothing_listens() { return scenario(""); }
  // Maps a path to its complete response. Endpoints left out still get a healthy answer:
  // Nesting200000Levels sets /status and /contract and expects /health to pass.
  HostileCase& routes(std::map<std::string, std::string> r) {
    daemon.routes = std::move(r);
    return *this;
  }
  // Like routes(), but the reply is given as timed pieces of bytes and a way to end the
  // connection, so it can be cut short, delayed or break HTTP framing.
  HostileCase& raw(std::map<std::string, RawReply> r) {
    daemon.raw = std::move(r);
    return *this;
  }
  // Sets only the flag. The test skips such a case on a machine without an IPv6 loopback.
  HostileCase& on_ipv6() {
    daemon.ipv6 = true;
    return *this;
  }
  // Replaces the whole argument list, so a timeout() called earlier in the chain is lost.
  HostileCase& base_url(std::string url) {
    args = {"--base-url", std::move(url)};
    return *this;
  }
  // Replaces the whole argument list too, going back to {url}; combining it with base_url() keeps
  // only the later call. The value is text because it goes to the command line as it stands.
  HostileCase& timeout(std::string seconds) {
    args = {"--base-url", "{url}", "--timeout", std::move(seconds)};
    return *this;
  }
  // Every request goes through the target as a proxy, so the target sees any
  // request the doctor makes, whatever host it names, and no name but the
  // proxy's is looked up.
  HostileCase& through_target_as_proxy() {
    // Both schemes are covered because the cases use http and https base URLs. The three empty
    // settings override whatever the test machine has exported: an inherited no_proxy that names
    // the host would send the request around the target, and expect_requests({}) would then pass
    // without proving anything.
    env = {"http_proxy={url}", "https_proxy={url}", "all_proxy=", "no_proxy=", "NO_PROXY="};
    return *this;
  }
  // 2 is the status for a report with at least one FAIL line. A run that cannot write its report
  // ends with 1 instead, which UnwritableReport covers.
  HostileCase& fails() {
    exit_code = 2;
    return *this;
  }
  // Assigns and does not append, so a second call would drop the first list. Cases that need
  // several groups of lines merge them with joined() first.
  HostileCase& expect(std::vector<std::string> l) {
    lines = std::move(l);
    return *this;
  }
  HostileCase& expect_json(std::vector<std::string> j) {
    json = std::move(j);
    return *this;
  }
  // Passing {} stores an empty list, which is a real expectation of no requests, not a way to
  // switch the check off. List the requests of one run; the test repeats them when there is a
  // --json run.
  HostileCase& expect_requests(std::vector<std::string> r) {
    requests = std::move(r);
    return *this;
  }
  HostileCase& never_shows(std::vector<std::string> a) {
    absent = std::move(a);
    return *this;
  }
  // Both values are seconds. Timeout cases work them out from four endpoints asked one after
  // another: with a 0.5 second timeout the run takes at least 4 * 0.5 = 2 seconds and, with 3 to
  // spare, at most 5.
  HostileCase& takes(double min, double max) {
    min_seconds = min;
    max_seconds = max;
    return *this;
  }
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a failure
// would show the struct as a dump of its bytes.
inline void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

// The seven summary lines and the nine checks, by name, in report order.
const std::vector<std::string> kSummaryNames = {
    "status_version", "contract_version", "mode",           "safe_to_consume",
    "reason",         "config_present",   "api_key_present"};
const std::vector<std::string> kCheckNames = {
    "/status",        "/health",         "/contract",       "/metrics",   "version_consistency",
    "config_present", "api_key_present", "safe_to_consume", "secret_safe"};

// The text report has its 15 fixed lines and nine check lines, all strict
// UTF-8, nothing else is written, and the exit status follows the checks.
void expect_text_report(const RunResult& run) {
  // Failed checks belong in the report on stdout, so stderr stays empty even when the exit status
  // is 2.
  EXPECT_EQ(run.err, "");
  // Holds for bad input as well: bytes from the daemon that are not UTF-8 must have been replaced
  // before they are printed.
  EXPECT_TRUE(is_utf8(run.out)) << head(run.out);
  // An assertion and not an expectation, because back() on an empty string is undefined. It leaves
  // this helper only; the calling test goes on with its own checks.
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  std::vector<std::string> lines = lines_of(run.out);
  // 6 heading lines, 7 summary lines, a blank line, "Checks" and 9 check lines make 24. The
  // assertion guards the fixed indexes below, and it also catches a daemon value that breaks a
  // line in two.
  ASSERT_EQ(lines.size(), 24u) << head(run.out);
  EXPECT_EQ(lines[0], "ZUN-3 Doctor Report");
  EXPECT_EQ(lines[1], "===================");
  // The time differs from run to run, so only its shape is checked, along with the offset, which
  // must be +00:00.
  EXPECT_TRUE(glob_match("Generated UTC: *-*-*T*:*:*+00:00", lines[2])) << lines[2];
  // rfind() with position 0 can match only at the start, so this is a prefix test that does not
  // scan the rest of the line. The same idiom is used below.
  EXPECT_EQ(lines[3].rfind("Base URL: ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Summary");
  for (size_t i = 0; i < kSummaryNames.size(); ++i) {
    EXPECT_EQ(lines[6 + i].rfind("  " + kSummaryNames[i] + ": ", 0), 0u) << lines[6 + i];
  }
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "Checks");
  bool failed = false;
  for (size_t i = 0; i < kCheckNames.size(); ++i) {
    const std::string& line = lines[15 + i];
    bool known = false;
    for (std::string word : {"PASS", "WARN", "FAIL"}) {
      if (line.rfind("  [" + word + "] " + kCheckNames[i] + ": ", 0) == 0) {
        known = true;
        // Only FAIL counts towards the exit status; a WARN leaves `failed` as it was.
        failed |= word == "FAIL";
      }
    }
    EXPECT_TRUE(known) << line;
  }
  // Derived from the printed lines and not from the case, so a report that disagrees with its own
  // exit status fails even where the case expects that status.
  EXPECT_EQ(run.exit_code, failed ? 2 : 0) << head(run.out);
}

// The JSON report: pure ASCII, the nine checks in order, the exit status
// following them.
void expect_json_report(const RunResult& run) {
  EXPECT_EQ(run.err, "");
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
  // the comparison with 0x80.
  EXPECT_TRUE(std::all_of(run.out.begin(), run.out.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  })) << head(run.out);
  // Fixes the opening of the report: an object indented by two spaces with base_url as its first
  // member.
  EXPECT_EQ(run.out.rfind("{\n  \"base_url\": \"", 0), 0u) << head(run.out);
  // Keeps size() - 2 below from wrapping around; substr() would throw for a position past the end.
  ASSERT_GE(run.out.size(), 2u);
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
  // The newline and exactly two spaces in front place "schema" at the top level, so the same text
  // inside a nested value would not match.
  EXPECT_NE(run.out.find("\n  \"schema\": \"zun3-doctor-report-v1\",\n"), std::string::npos);
  size_t at = 0;
  for (const std::string& name : kCheckNames) {
    // Starts at the previous match, so a name that comes too early is not found. The names differ,
    // so starting on the previous match itself cannot find it again.
    at = run.out.find("\"name\": \"" + name + "\"", at);
    ASSERT_NE(at, std::string::npos) << name << "\n" << head(run.out);
  }
  // The text of the check entries is searched, not parsed; as in the text report, one FAIL is
  // enough for status 2.
  bool failed = run.out.find("\"status\": \"FAIL\"") != std::string::npos;
  EXPECT_EQ(run.exit_code, failed ? 2 : 0) << head(run.out);
}

// A redirect that closes its connection, so each hop is a new one.
std::string redirect(int status, std::string_view location) {
  // The extra header is passed as raw text and so brings its own CRLF. The location is written
  // unchanged, which lets a case name a path, a file: URL or an ftp: URL. The body is empty.
  return fake::response_with_length(status, fake::kTextType, "",
                                    "Location: " + std::string(location) + "\r\n");
}

// `bytes` sent at once, then the connection ends as `end` says.
RawReply whole(std::string bytes, RawEnd end = RawEnd::close) {
  // A reply is a list of pieces, each with a delay in seconds and its bytes, followed by how the
  // connection ends. This one has a single piece with no delay.
  return {{{0, std::move(bytes)}}, end};
}

// `count` header lines "X-Filler: N".
std::string many_headers(int count) {
  // The numbers keep the lines distinct. For the 50,000 lines of MalformedFraming this comes to
  // 838,890 bytes of header: 12 fixed bytes a line and 238,890 digits.
  std::string headers;
  for (int i = 0; i < count; ++i) {
    headers += "X-Filler: " + std::to_string(i) + "\r\n";
  }
  return headers;
}

// `count` arrays, one inside the other, around `inner`.
std::string nested_arrays(size_t count, std::string_view inner = "") {
  // nested_arrays(2, "1") gives [[1]], and without `inner` the innermost array is empty. An object
  // around the arrays adds a level of its own: in NestingAtTheLimit, 9,999 arrays in the /status
  // object make 10,000 levels and are read, while 10,000 arrays in the /health object make 10,001
  // and are refused.
  return std::string(count, '[') + std::string(inner) + std::string(count, ']');
}

// `count` objects, one inside the other, around null.
std::string nested_objects(size_t count) {
  // nested_objects(2) gives {"a": {"a": null}}. The loop writes the openings and a single string
  // the closings, so building 200,000 levels needs no recursion in the test itself.
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += "{\"a\": ";
  }
  return text + "null" + std::string(count, '}');
}

// U+FFFD in UTF-8, which the text report shows for bytes that are not UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

// Puts lists end to end, keeping their order and any duplicates. The order matters for
// expect_requests(), where the result is compared as a whole; for expect() it does not.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

using Case = HostileCase;

// Far beyond both a 64-bit integer and the range of a double, about 1.8e308, so HugeNumbers sees
// whether integers keep all their digits. With ".5e-400" behind them the same digits come back
// into range as 0.7777777777777778. It must stay above kBodies, which reads it during static
// initialization: objects in one source file are initialized in order of definition.
const std::string kDigits400 = std::string(400, '7');

// Response bodies that stress the readers: size, depth, bad bytes, odd JSON.
const std::vector<Case> kBodies = {
    Case("Nesting200000Levels")
        .routes({{"/status", http_response(nested_arrays(200'000))},
                 {"/contract", http_response(nested_objects(200'000))}})
        .fails()
        .expect({"  [FAIL] /status: HTTP None JSON nested deeper than 10000 levels*",
                 "  [PASS] /health: HTTP 200",
                 "  [FAIL] /contract: HTTP None JSON nested deeper than 10000 levels*",
                 "  status_version: None", "  config_present: True"})
        .expect_json({"\"detail\": \"HTTP None JSON nested deeper than 10000 levels"}),
    // 10,000 levels in all are read and shown; one more is refused.
    Case("NestingAtTheLimit")
        .routes({{"/status",
                  http_response(R"({"version": "1.4.2", "config_present": )" +
                                nested_arrays(9'999, "1") + R"(, "api_key_present": true})")},
                 {"/health", http_response("{\"a\": " + nested_arrays(10'000) + "}")}})
        .fails()
        .expect({"  [PASS] /status: HTTP 200",
                 "  [FAIL] /health: HTTP None JSON nested deeper than 10000 levels*",
                 "  [WARN] config_present: config_present=" + nested_arrays(9'999, "1")}),
    Case("Metrics200MB")
        .scenario("big-metrics", {"--metrics-bytes", "200000000"})
        .expect(kHealthyChecks)
        .takes(0, 90),
    Case("Status50MB")
        .scenario("big-status", {"--status-bytes", "50000000"})
        .expect(kHealthyChecks)
        .takes(0, 90),
    Case("InvalidUtf8Everywhere")
        .routes(
            {{"/status", http_response("{\"version\": \"1.4.2\", \"config_present\": "
                                       "{\"k\xFF\": \"v\xC0\xAF\"}, \"api_key_present\": true, "
                                       "\"note\": \"\xED\xA0\x80\"}")},
             {"/health", fake::response_with_length(200, fake::kJsonType, fake::kHealthyHealth,
                                                    "X-Junk: \xFF\xFE\x80\r\n")},
             {"/contract", http_response("{\"version\": \"2026.1\", \"safe_to_consume\": true, "
                                         "\"mode\": \"strict\xF4\x90\x80\x80\", "
                                         "\"reason\": \"clocks \xFF agree\"}")},
             {"/metrics", metrics_response("# HELP zun3_other \xFF\xFE junk\n"
                                           "zun3_other{path=\"/\xC3\"} 1\n\xFF\xFF\xFF\n" +
                                           std::string(fake::healthy_metrics()) + "\xE2\x82\n")}})
        .expect({"  [PASS] /status: HTTP 200", "  [PASS] /health: HTTP 200",
                 "  [PASS] /contract: HTTP 200", "  [PASS] /metrics: HTTP 200", kHealthyChecks[4],
                 "  mode: strict" + kFffd + kFffd + kFffd + kFffd,
                 "  reason: clocks " + kFffd + " agree",
                 "  config_present: {'k" + kFffd + "': 'v" + kFffd + kFffd + "'}"})
        .expect_json({"\"reason\": \"clocks \\ufffd agree\"",
                      "\"config_present\": {\n      \"k\\ufffd\": \"v\\ufffd\\ufffd\"\n    }"}),
    Case("ByteOrderMarkBeforeJson")
        .routes({{"/status", http_response("\xEF\xBB\xBF" + std::string(fake::kHealthyStatus))}})
        .fails()
        .expect({"  [FAIL] /status: HTTP None *byte-order mark*", "  [PASS] /health: HTTP 200"}),
    Case("NulBytes")
        .routes({{"/status", http_response(std::string(fake::kHealthyStatus) + '\0')},
                 {"/health", http_response(std::string("{\"status\": \"o\0k\"}", 17))},
                 {"/contract", http_response(R"({"version": "2026.1", "safe_to_consume": true, )"
                                             R"("mode": "a\u0000b", "reason": "r"})")},
                 {"/metrics", metrics_response(std::string(fake::healthy_metrics()) +
                                               std::string("\0\0junk\n", 7))}})
        .fails()
        .expect({"  [FAIL] /status: HTTP None Extra data*",
                 "  [FAIL] /health: HTTP None Invalid control character*",
                 "  [PASS] /contract: HTTP 200", "  [PASS] /metrics: HTTP 200"})
        .expect_json({"\"mode\": \"a\\u0000b\""}),
    // The JSON report escapes every control character; the text report
    // writes strings as they are.
    Case("ControlCharacters")
        .routes({{"/contract",
                  http_response(R"({"version": "2026.1", "safe_to_consume": true, )"
                                R"("mode": "strict", )"
                                R"("reason": "x\u001b[2Jy\rz\u2028w\u0085v\u007f\t/\"\\"})")}})
        .expect({"  [PASS] /contract: HTTP 200"})
        .expect_json({R"("reason": "x\u001b[2Jy\rz\u2028w\u0085v\u007f\t/\"\\",)"}),
    Case("LoneSurrogates")
        .routes({{"/status", http_response(R"({"version": "1.4.2", )"
                                           R"("config_present": {"\udc00k": "\ud83d"}, )"
                                           R"("api_key_present": true})")},
                 {"/contract", http_response(R"({"version": "2026.1", "safe_to_consume": true, )"
                                             R"("mode": "\ud83d\ude00", "reason": "a\ud800b"})")}})
        .expect({"  reason: a" + kFffd + "b", "  mode: \xF0\x9F\x98\x80",
                 R"(  config_present: {'\udc00k': '\ud83d'})",
                 "  [PASS] safe_to_consume: safe_to_consume=True, mode=\xF0\x9F\x98\x80, reason=a" +
                     kFffd + "b"})
        .expect_json({R"("reason": "a\ud800b")", R"("mode": "\ud83d\ude00")",
                      "\"config_present\": {\n      \"\\udc00k\": \"\\ud83d\""}),
    Case("HugeNumbers")
        .routes({{"/status",
                  http_response(R"({"version": "1.4.2", "config_present": [)" + kDigits400 + ", -" +
                                kDigits400 + ", 1e400, -1e400, 1e-400, -1e-400, 1.5E+400, " +
                                kDigits400 + ".5e-400], \"api_key_present\": 1e400}")}})
        .expect({"  config_present: [" + kDigits400 + ", -" + kDigits400 +
                     ", inf, -inf, 0.0, -0.0, inf, 0.7777777777777778]",
                 "  api_key_present: inf", "  [WARN] api_key_present: api_key_present=inf"})
        .expect_json({"\"api_key_present\": Infinity", "\n      " + kDigits400 + ",\n",
                      "\n      -" + kDigits400 + ",\n"}),
    Case("DuplicateNamesLastValueFirstPlace")
        .routes({{"/status", http_response(R"({"version": "0.0.1", )"
                                           R"("config_present": {"b": 1, "a": 2, "b": 3}, )"
                                           R"("version": "1.4.2", "api_key_present": false, )"
                                           R"("api_key_present": true})")}})
        .expect({"  status_version: 1.4.2", "  config_present: {'b': 3, 'a': 2}", kHealthyChecks[4],
                 kHealthyChecks[6]})
        .expect_json({"\"config_present\": {\n      \"a\": 2,\n      \"b\": 3\n    },"}),
};

// Connections that end early, go quiet or lead somewhere they should not.
const std::vector<Case> kTransport = {
    Case("ConnectionRefused")
        .nothing_listens()
        .fails()
        .expect(per_endpoint(
            "  [FAIL] {endpoint}: HTTP None Failed to connect to 127.0.0.1 port {port}*"))
        .takes(0, 10),
    Case("ClosedWithoutAnswer")
        .scenario("close")
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Empty reply from server"))
        .expect_requests(request_lines(""))
        .takes(0, 10),
    Case("ClosedMidBody")
        .raw(every_endpoint([](std::string_view, std::string_view) {
          // The body sent is 12 bytes long, so 1000 - 12 = 988 bytes are missing, the number in
          // the expected line. Changing this text changes that number.
          return whole("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"version\": ");
        }))
        .fails()
        .expect(per_endpoint(
            "  [FAIL] {endpoint}: HTTP None transfer closed with 988 bytes remaining*"))
        .takes(0, 10),
    Case("ResetMidBody")
        .raw(every_endpoint([](std::string_view, std::string_view) {
          // The 0.05 second pause splits the body in two, so the reset comes when the client has
          // had time to read the header and the first bytes. The expected line asks only for the
          // word "reset", whatever the wording around it.
          return RawReply{
              {{0, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"ver"}, {0.05, "sion\": "}},
              RawEnd::reset};
        }))
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None *reset*"))
        .takes(0, 10),
    Case("StatusLineThenSilence")
        .raw(every_endpoint([](std::string_view, std::string_view) {
          // The header block never gets its closing empty line and the connection stays open, so
          // only the doctor's own timeout can end the wait. Each of the four endpoints costs the
          // full 0.5 seconds.
          return whole("HTTP/1.1 200 OK\r\n", RawEnd::hold);
        }))
        .timeout("0.5")
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Timed out: no data for 0.5 seconds"))
        .takes(4 * 0.5, 4 * 0.5 + 3),
    Case("HalfBodyThenSilence")
        .scenario("stall")
        .timeout("0.3")
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Timed out: no data for 0.3 seconds"))
        .takes(4 * 0.3, 4 * 0.3 + 3),
    // Each gap is shorter than the timeout, each exchange longer.
    Case("TrickleJustUnderTimeout")
        .raw(every_endpoint([](std::string_view type, std::string_view body) {
          // The expected 0.7 seconds an exchange is two gaps of 0.35. Each gap is under the 0.6
          // second timeout but their sum is over it, so the case passes only if the timeout
          // measures silence and not the length of the whole exchange.
          return trickled(type, body, 0.35);
        }))
        .timeout("0.6")
        .expect(kHealthyChecks)
        .takes(4 * 0.7, 4 * 0.7 + 4),
    Case("StallJustOverTimeout")
        .raw(every_endpoint(
            [](std::string_view type, std::string_view body) { return trickled(type, body, 0.8); }))
        .timeout("0.5")
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Timed out: no data for 0.5 seconds"))
        .takes(4 * 0.5, 4 * 0.5 + 3),
    Case("Chunked").scenario("chunked").expect(kHealthyChecks),
    // No Content-Length: the close ends the body.
    Case("CloseDelimited")
        .raw(every_endpoint([](std::string_view type, std::string_view body) {
          // Covers both ways to end a body by closing: HTTP/1.1 with "Connection: close" for the
          // JSON endpoints, and HTTP/1.0, where closing is the default, for the metrics.
          bool json = type == fake::kJsonType;
          return whole(
              std::string(json ? "HTTP/1.1 200 OK\r\nConnection: close" : "HTTP/1.0 200 OK") +
              "\r\nContent-Type: " + std::string(type) + "\r\n\r\n" + std::string(body));
        }))
        .expect(kHealthyChecks),
    Case("MalformedFraming")
        .raw({{"/status", whole("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "zz\r\n{}\r\n0\r\n\r\n")},
              {"/health", whole("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "ffffffffffffffffffff\r\n{}\r\n0\r\n\r\n")},
              {"/contract", whole("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n{}")},
              {"/metrics",
               whole("HTTP/1.1 200 OK\r\n" + many_headers(50'000) + "Content-Length: 0\r\n\r\n")}})
        .fails()
        .expect({"  [FAIL] /status: HTTP None *chunk*", "  [FAIL] /health: HTTP None *chunk*",
                 "  [FAIL] /contract: HTTP None *Content-Length*",
                 "  [FAIL] /metrics: HTTP None *header*"}),
    // A Content-Length no memory holds, followed by a short body: the
    // reservation must not take the doctor down.
    Case("ImpossibleContentLength")
        .raw({{"/metrics", whole("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\n"
                                 "zun3_build_info{}")},
              {"/status",
               whole("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n{}")}})
        .fails()
        .expect({"  [FAIL] /metrics: HTTP None *", "  [FAIL] /status: HTTP None *"}),
    // A Content-Length that is not one decimal number that fits frames no
    // body: the answer is malformed, whatever bytes follow.
    Case("MalformedContentLength")
        .raw({{"/status",
               whole("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n{}")},
              {"/health", whole("HTTP/1.1 200 OK\r\nContent-Length: 2x\r\n\r\n{}")},
              {"/contract", whole("HTTP/1.1 200 OK\r\nContent-Length: 2, 9\r\n\r\n{}")},
              {"/metrics", whole("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                 "Content-Length: 9\r\n\r\n{}")}})
        .fails()
        .expect({"  [FAIL] /status: HTTP None Malformed Content-Length "
                 "'99999999999999999999': too large",
                 "  [FAIL] /health: HTTP None Malformed Content-Length '2x': not a decimal number",
                 "  [FAIL] /contract: HTTP None Malformed Content-Length '2, 9': differing values",
                 "  [FAIL] /metrics: HTTP None Malformed Content-Length '9': differs from an "
                 "earlier Content-Length"})
        .expect_json(
            {R"("detail": "HTTP None Malformed Content-Length '2x': not a decimal number")"})
        .takes(0, 10),
    // The same length repeated, in a list or on lines of its own, is one length.
    Case("RepeatedContentLength")
        .raw(every_endpoint([](std::string_view type, std::string_view body) {
          const std::string length = std::to_string(body.size());
          return whole("HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
                       "\r\nContent-Length: " + length + ", " + length +
                       "\r\nContent-Length: " + length + "\r\n\r\n" + std::string(body));
        }))
        .expect(kHealthyChecks),
    Case("Redirects")
        .routes({{"/status", redirect(302, "/moved/status")},
                 {"/moved/status", http_response(fake::kHealthyStatus)},
                 {"/health", redirect(302, "/health")},
                 {"/contract", redirect(301, "file:///etc/passwd")},
                 {"/metrics", redirect(307, "ftp://127.0.0.1/metrics")}})
        .fails()
        .expect({"  [PASS] /status: HTTP 200", "  [FAIL] /health: HTTP None *redirects*",
                 "  [FAIL] /contract: HTTP None *\"file\"*",
                 "  [FAIL] /metrics: HTTP None *\"ftp\"*", "  status_version: 1.4.2"})
        .expect_requests(joined({{"request GET /status", "request GET /moved/status"},
                                 std::vector<std::string>(11, "request GET /health"),
                                 {"request GET /contract", "request GET /metrics"}}))
        .never_shows({"root:"}),
    // The detail keeps the reason phrase, decoded with U+FFFD for bad bytes.
    Case("ErrorStatusReasons")
        .raw({{"/status", whole("HTTP/1.1 404 \r\nContent-Length: 1\r\n\r\nx")},
              {"/health",
               whole("HTTP/1.1 503 " + std::string(2000, 'R') + "\r\nContent-Length: 1\r\n\r\nx")},
              {"/contract",
               whole("HTTP/1.1 418 T\xE9\xFF \xE2\x82\xAC\r\nContent-Length: 1\r\n\r\nx")},
              {"/metrics", whole("HTTP/1.1 302 Found\r\nContent-Length: 1\r\n\r\nx")}})
        .fails()
        .expect(
            {"  [FAIL] /status: HTTP None HTTP Error 404:",
             "  [FAIL] /health: HTTP None HTTP Error 503: " + std::string(2000, 'R'),
             "  [FAIL] /contract: HTTP None HTTP Error 418: T" + kFffd + kFffd + " \xE2\x82\xAC",
             "  [FAIL] /metrics: HTTP None HTTP Error 302: Found"})
        .expect_json({R"("detail": "HTTP None HTTP Error 418: T\ufffd\ufffd \u20ac")",
                      R"("detail": "HTTP None HTTP Error 404:")"}),
    Case("InformationalAndOddStatuses")
        .raw({{"/status", whole("HTTP/1.1 100 Continue\r\n\r\n")},
              {"/health", whole("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n"
                                "Connection: Upgrade\r\n\r\nxyz")},
              {"/contract", whole("HTTP/1.1 399 Odd\r\nContent-Length: 0\r\n\r\n")},
              {"/metrics", whole("HTTP/1.1 500\r\nContent-Length: 0\r\n\r\n")}})
        .fails()
        .expect({"  [FAIL] /status: HTTP None Empty reply from server",
                 "  [FAIL] /health: HTTP None HTTP Error 101: Switching Protocols",
                 "  [FAIL] /contract: HTTP None HTTP Error 399: Odd",
                 "  [FAIL] /metrics: HTTP None HTTP Error 500:"}),
};

// The four healthy answers under a path prefix, shared by PathPrefix and TrailingSlashes. The
// second gives "{url}/zun3///" and expects the same requests, so the extra slashes must be gone
// before the endpoint path is added. Defined ahead of kBaseUrls because that table copies it
// during static initialization.
const std::map<std::string, std::string> kPrefixedRoutes = {
    {"/zun3/status", http_response(fake::kHealthyStatus)},
    {"/zun3/health", http_response(fake::kHealthyHealth)},
    {"/zun3/contract", http_response(fake::kHealthyContract)},
    {"/zun3/metrics", metrics_response(fake::healthy_metrics())}};

// Base URLs that are wrong, odd or merely unusual.
const std::vector<Case> kBaseUrls = {
    // No scheme guessing: nothing reaches the daemon listening there.
    Case("NoScheme")
        .base_url("127.0.0.1:{port}")
        .fails()
        .expect(joined({{"Base URL: 127.0.0.1:{port}"},
                        per_endpoint("  [FAIL] {endpoint}: HTTP None Invalid URL "
                                     "'127.0.0.1:{port}{endpoint}'*")}))
        .expect_requests({})
        .takes(0, 10),
    Case("FileScheme")
        .nothing_listens()
        .base_url("file:///etc")
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Unsupported URL scheme 'file': only "
                             "http and https are supported"))
        .takes(0, 10),
    // After the '#' the file would be /etc/passwd itself.
    Case("FileSchemeToPasswd")
        .nothing_listens()
        .base_url("file:///etc/passwd#")
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Unsupported URL scheme 'file'*"))
        .expect_json({"Unsupported URL scheme 'file'"})
        .never_shows({"root:"})
        .takes(0, 10),
    Case("UnsupportedScheme")
        .base_url("ftp://127.0.0.1:{port}")
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Unsupported URL scheme 'ftp': only "
                             "http and https are supported"))
        .expect_requests({})
        .takes(0, 10),
    Case("MalformedAddress")
        .nothing_listens()
        .base_url("http://[::1")
        .fails()
        .expect(joined({{"Base URL: http://[::1"},
                        per_endpoint("  [FAIL] {endpoint}: HTTP None Invalid URL "
                                     "'http://[::1{endpoint}': Bad IPv6 address")}))
        .takes(0, 10),
    // An empty host: the HTTP client would read the first part of the path
    // as one ("https:/status" asks for a host named "status"). Nothing is
    // sent, not even through a proxy, so no name is looked up.
    Case("EmptyHostNoSlashes")
        .base_url("https:")
        .through_target_as_proxy()
        .fails()
        .expect(joined({{"Base URL: https:"},
                        per_endpoint("  [FAIL] {endpoint}: HTTP None Invalid URL "
                                     "'https:{endpoint}': No host part in the URL")}))
        .expect_json({"Invalid URL 'https:/status': No host part in the URL"})
        .expect_requests({})
        .takes(0, 10),
    Case("EmptyHostTwoSlashes")
        .base_url("http://")
        .through_target_as_proxy()
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Invalid URL 'http:{endpoint}': No "
                             "host part in the URL"))
        .expect_requests({})
        .takes(0, 10),
    Case("EmptyHostOneSlash")
        .base_url("http:/zun3")
        .through_target_as_proxy()
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Invalid URL 'http:/zun3{endpoint}': "
                             "No host part in the URL"))
        .expect_requests({})
        .takes(0, 10),
    Case("EmptyHostThreeSlashes")
        .base_url("http:///zun3")
        .through_target_as_proxy()
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None Invalid URL "
                             "'http:///zun3{endpoint}': No host part in the URL"))
        .expect_requests({})
        .takes(0, 10),
    // The check itself: through the target as a proxy, a request for any
    // host reaches the target, which knows no such path.
    Case("ThroughTheTargetAsProxy")
        .base_url("http://zun3.invalid:9095")
        .through_target_as_proxy()
        .fails()
        .expect(per_endpoint("  [FAIL] {endpoint}: HTTP None HTTP Error 404*"))
        .expect_requests(request_lines("http://zun3.invalid:9095")),
    Case("Ipv6Loopback")
        .on_ipv6()
        .expect(joined({{"Base URL: http://[::1]:{port}"}, kHealthyChecks}))
        .expect_requests(request_lines("")),
    Case("PathPrefix")
        .routes(kPrefixedRoutes)
        .base_url("{url}/zun3")
        .expect(joined({{"Base URL: {url}/zun3"}, kHealthyChecks}))
        .expect_requests(request_lines("/zun3")),
    Case("TrailingSlashes")
        .routes(kPrefixedRoutes)
        .base_url("{url}/zun3///")
        .expect(joined({{"Base URL: {url}/zun3"}, kHealthyChecks}))
        .expect_requests(request_lines("/zun3")),
};

// One fixture for the three tables below. Each table is instantiated under its own prefix, so a
// case name needs to be unique only within its table.
class HostileDaemon : public ::testing::TestWithParam<Case> {};

// The text run comes first and the optional --json run second, both against the same target, whose
// list of requests therefore covers both.
TEST_P(HostileDaemon, Run) {
  const Case& c = GetParam();
  // Checked before the target is built, so a machine without IPv6 reports a skip and not a server
  // that failed to start.
  if (c.daemon.ipv6 && !has_ipv6_loopback()) {
    GTEST_SKIP() << "no IPv6 loopback on this machine";
  }
  // Must exist before the arguments are built, since fill() takes the URL and port from it.
  Target target(c.daemon);
  ASSERT_TRUE(target.ok());
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(fill(arg, target));
  }

  // Starts the doctor directly or, when the case has settings, through env. The limit passed on is
  // 30 seconds above max_seconds, so a run that is somewhat too slow can still finish and be
  // reported with its output and measured time.
  auto run = [&](const std::vector<std::string>& doctor_args) {
    if (c.env.empty()) {
      return run_doctor(doctor_args, c.max_seconds + 30);
    }
    // env takes NAME=value words as settings up to the first word that is not one, and runs that
    // as the program. The settings must therefore come before the doctor's path, and its options
    // after it.
    std::vector<std::string> env_args;
    for (const std::string& setting : c.env) {
      env_args.push_back(fill(setting, target));
    }
    env_args.push_back(DOCTOR_BIN);
    env_args.insert(env_args.end(), doctor_args.begin(), doctor_args.end());
    return run_program("/usr/bin/env", "env", env_args, c.max_seconds + 30);
  };

  // The exit status is tested twice: here against what the case expects, then in
  // expect_text_report() against the FAIL lines actually printed.
  RunResult text = run(args);
  EXPECT_EQ(text.exit_code, c.exit_code) << head(text.out) << text.err;
  expect_text_report(text);
  // The filled pattern goes into the failure message, so the real port can be compared with the
  // output.
  for (const std::string& line : c.lines) {
    EXPECT_TRUE(has_matching_line(text.out, fill(line, target)))
        << "no line like: " << fill(line, target) << "\n"
        << head(text.out);
  }
  EXPECT_GE(text.seconds, c.min_seconds);
  EXPECT_LE(text.seconds, c.max_seconds);
  std::vector<std::string> outputs = {text.out, text.err};

  // The option is added to the same argument list, so this block has to follow the text run. Cases
  // without JSON expectations skip the second run and its cost.
  if (!c.json.empty()) {
    args.push_back("--json");
    RunResult json = run(args);
    EXPECT_EQ(json.exit_code, c.exit_code) << head(json.out) << json.err;
    expect_json_report(json);
    for (const std::string& part : c.json) {
      EXPECT_NE(json.out.find(fill(part, target)), std::string::npos)
          << "missing: " << fill(part, target) << "\n"
          << head(json.out);
    }
    // Collected for the search below, so a forbidden string is caught in the JSON report and in
    // stderr as well.
    outputs.push_back(json.out);
    outputs.push_back(json.err);
  }
  // The whole output is searched and not line by line, so a leak inside an error detail is found
  // too. FileSchemeToPasswd uses this to show that no line of the local file was read into a
  // report.
  for (const std::string& text_absent : c.absent) {
    for (const std::string& output : outputs) {
      EXPECT_EQ(output.find(text_absent), std::string::npos) << text_absent;
    }
  }
  if (c.requests) {
    // Each run sends the same requests.
    std::vector<std::string> expected;
    // Repeats the list once for each run made: four expected lines become eight when the case also
    // has JSON expectations, while an empty list stays empty either way.
    for (int run = 0; run < (c.json.empty() ? 1 : 2); ++run) {
      for (const std::string& line : *c.requests) {
        expected.push_back(fill(line, target));
      }
    }
    // Compares content, order and number, so a retry or a skipped endpoint fails. In Redirects,
    // /health points at itself and is expected 11 times: the first request and ten followed
    // redirects.
    EXPECT_EQ(target.requests(), expected);
  }
}

// The generator replaces gtest's default numbering with the case names, so a single case can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Bodies, HostileDaemon, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Transport, HostileDaemon, ::testing::ValuesIn(kTransport),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(BaseUrl, HostileDaemon, ::testing::ValuesIn(kBaseUrls),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// https

struct TlsCase {
  std::string name;
  std::string subject_alt_name;
  bool trusted;          // the certificate in SSL_CERT_FILE
  // Expanded to one line for each endpoint. The expected exit status is read from it too: 0 if it
  // contains "[PASS]", otherwise 2.
  std::string endpoint;  // each endpoint's check line, '*' matching any run of characters
};

void PrintTo(const TlsCase& c, std::ostream* os) {
  *os << c.name;
}

// The second case is the one that works, and each of the others differs from it in one thing: the
// first in trust, the third in the name. A refusal thus has a single possible cause, and the
// expected text tells the two apart.
const std::vector<TlsCase> kTlsCases = {
    {"SelfSignedIsRefused", "IP:127.0.0.1,DNS:localhost", false,
     "  [FAIL] {endpoint}: HTTP None *certificate*self-signed*"},
    // A private CA's certificate named by SSL_CERT_FILE, as for other OpenSSL programs.
    {"TrustedThroughSslCertFile", "IP:127.0.0.1,DNS:localhost", true,
     "  [PASS] {endpoint}: HTTP 200"},
    // Trusted, but issued for another name: host-name verification refuses it.
    {"TrustedButForAnotherName", "DNS:localhost", true,
     "  [FAIL] {endpoint}: HTTP None *certificate*'127.0.0.1'*"},
};

class HostileTls : public ::testing::TestWithParam<TlsCase> {};

// What a client that trusts `certificate` reads at `url`, host name aside.
std::string read_trusting(const std::string& url, const std::string& certificate) {
  // Python serves as an independent client, so the server is not judged by the program under test.
  // Host name checking is switched off because the certificate for "localhost" alone must pass
  // here too; the chain is still verified against the given file. With -c, sys.argv[1] is the
  // first argument after the script, the URL.
  const std::string script =
      "import ssl, sys, urllib.request\n"
      "context = ssl.create_default_context(cafile=sys.argv[2])\n"
      "context.check_hostname = False\n"
      "body = urllib.request.urlopen(sys.argv[1], context=context, timeout=10).read()\n"
      "sys.stdout.write(body.decode())\n";
  // Only stdout is returned. If the request fails, Python writes its traceback to stderr and the
  // result is empty, so the comparison in the test fails.
  return run_program("/usr/bin/env", "env", {"python3", "-c", script, url, certificate}, 30).out;
}

// Reads /status with the other client before running the doctor. Without that step a server that
// is down or serves a wrong body could pass for a refused certificate in the cases that expect
// FAIL.
TEST_P(HostileTls, Certificate) {
  const TlsCase& c = GetParam();
  TlsServer server(healthy_files(), c.subject_alt_name);
  ASSERT_TRUE(server.ok());
  // The server itself works.
  ASSERT_EQ(read_trusting(server.url() + "/status", server.certificate()), fake::kHealthyStatus);

  std::vector<std::string> trust;
  // For an untrusted case the list stays empty and the doctor is given no certificate file for
  // this server.
  if (c.trusted) {
    trust.push_back("SSL_CERT_FILE=" + server.certificate());
  }

  RunResult run = run_trusting(trust, {DOCTOR_BIN, "--base-url", server.url(), "--timeout", "5"});

  expect_text_report(run);
  // Taken from the case's line, so the table needs no separate exit status that could contradict
  // it.
  const bool passes = c.endpoint.find("[PASS]") != std::string::npos;
  EXPECT_EQ(run.exit_code, passes ? 0 : 2);
  // These lines hold no {url} or {port}, so they are matched without going through fill().
  for (const std::string& line : per_endpoint(c.endpoint)) {
    EXPECT_TRUE(has_matching_line(run.out, line)) << "no line like: " << line << "\n" << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Https, HostileTls, ::testing::ValuesIn(kTlsCases),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Output that cannot be written

struct OutputCase {
  // Also passed to run_program() as the name the program is started under, besides naming the
  // gtest case.
  std::string name;
  std::string program;  // run with the doctor and its options as arguments
  // These come before the doctor's path and options, so a script given with -c must be the last of
  // them.
  std::vector<std::string> program_args;
  bool json;
  // The system's text for the errno of the failed write. It is compared exactly as part of the
  // whole of stderr.
  std::string error;  // the reason in the one-line message
};

void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

// sh runs `"$0" "$@"` with stdout redirected.
const std::string kFullDisk = R"(exec "$0" "$@" >/dev/full)";
// Closes descriptor 1 altogether, so writing to it gives "Bad file descriptor". With -c, the first
// word after the script is $0, here the doctor's path, and $@ holds its options; exec puts the
// doctor in the shell's place, so its exit status is the one seen.
const std::string kClosedStdout = R"(exec "$0" "$@" >&-)";
// A pipe whose reading end is closed before the doctor starts.
const std::string kClosedPipe =
    "import os, subprocess, sys\n"
    "r, w = os.pipe()\n"
    "os.close(r)\n"
    "sys.exit(subprocess.run(sys.argv[1:], stdout=w).returncode & 255)\n";

// ClosedPipe also needs the doctor to survive SIGPIPE. Python's subprocess restores that signal's
// default action in the child, and a child killed by it has return code -13, which `& 255` turns
// into 243 and not the expected 1.
const std::vector<OutputCase> kOutputCases = {
    {"FullDiskText", "/bin/sh", {"-c", kFullDisk}, false, "No space left on device"},
    {"FullDiskJson", "/bin/sh", {"-c", kFullDisk}, true, "No space left on device"},
    {"ClosedStdout", "/bin/sh", {"-c", kClosedStdout}, false, "Bad file descriptor"},
    {"ClosedPipe", "/usr/bin/env", {"python3", "-c", kClosedPipe}, false, "Broken pipe"},
};

class UnwritableReport : public ::testing::TestWithParam<OutputCase> {};

// Status 1 keeps a report that could not be written apart from one with failed checks, which gives
// 2.
TEST_P(UnwritableReport, OneLineErrorAndStatus1) {
  const OutputCase& c = GetParam();
  // The daemon is healthy so that no check can fail; the exit status then depends on the writing
  // alone.
  FakeDaemon daemon("healthy");
  ASSERT_TRUE(daemon.ok());
  std::vector<std::string> args = c.program_args;
  // The order makes the doctor's path the first word after the script, where both the shell's $0
  // and Python's sys.argv[1] pick it up.
  args.insert(args.end(), {DOCTOR_BIN, "--base-url", daemon.url()});
  if (c.json) {
    args.push_back("--json");
  }

  RunResult run = run_program(c.program, c.name, args, 30);

  EXPECT_EQ(run.exit_code, 1) << run.err;
  // The scripts send the doctor's stdout elsewhere, so the stream captured here stays empty unless
  // the shell or Python prints something itself.
  EXPECT_EQ(run.out, "");
  // Compared whole, so a second message, a stack trace or a missing newline fails as well.
  EXPECT_EQ(run.err, "zun3-doctor: error: cannot write the report: " + c.error + "\n");
  // One request for each endpoint: the checks ran in full before the write failed, and the failure
  // did not make the doctor ask again.
  EXPECT_EQ(daemon.requests().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Output, UnwritableReport, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zun3::e2e
