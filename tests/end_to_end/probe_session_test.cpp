// The doctor's connections to the daemon, run for real over loopback: one
// kept-alive connection serves the four probes, a failed probe leaves nothing
// half-read for the next, an answer counts only once its header block has
// arrived whole, every byte received restarts the wait, and neither the base
// URL nor a redirect sends a probe anywhere else.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/daemon_answers.h"
#include "support/file_opens.h"
#include "support/probe_answers.h"
#include "support/process.h"
#include "support/raw_server.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"

namespace zun3::e2e {
namespace {

const std::string kHangingHead = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"status\"";
const std::string kRefusedHead =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 1000\r\n\r\n<html>not here";

// ---------------------------------------------------------------------------
// A daemon that keeps its connections open

struct KeptCase {
  std::string name;
  std::map<std::string, KeptReply> changed;  // in place of these paths' healthy answers
  std::string timeout;
  std::map<std::string, std::string> failed;  // endpoint -> message; the others pass
  std::vector<std::string> requests;          // paths, in the order the server saw them
  int connections;
};

void PrintTo(const KeptCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<std::string> kFourPaths = {"/status", "/health", "/contract", "/metrics"};

const std::vector<KeptCase> kKeptCases = {
    {"OneConnectionServesAllFour", {}, "5", {}, kFourPaths, 1},
    {"ConnectionCloseIsHonoured",
     {{"/health",
       {{{0, answer_with_length(kHealthyHealthBody, "Connection: close\r\n")}}, KeptEnd::close}}},
     "5",
     {},
     kFourPaths,
     2},
    // Closed without a word once the answer is out: the next probe finds
    // the pooled connection dead and opens another.
    {"SilentCloseAfterAnAnswer",
     {{"/health", {{{0, answer_with_length(kHealthyHealthBody)}}, KeptEnd::close}}},
     "5",
     {},
     kFourPaths,
     2},
    // Closed just as the next request comes: sent again on a new connection.
    {"CloseAsTheNextRequestArrives",
     {{"/health", {{{0, answer_with_length(kHealthyHealthBody)}}, KeptEnd::close_on_next}}},
     "5",
     {},
     {"/status", "/health", "/contract", "/contract", "/metrics"},
     2},
    // The half-read answer goes with its connection; the server answers the
    // next probe only once the doctor has closed it.
    {"HangingProbeFailsAlone",
     {{"/health", {{{0, kHangingHead}}, KeptEnd::keep}}},
     "0.5",
     {{"/health", "Timed out: no data for 0.5 seconds"}},
     kFourPaths,
     2},
    {"RefusedStatusLeavesNoBodyBehind",
     {{"/health", {{{0, kRefusedHead}}, KeptEnd::keep}}},
     "5",
     {{"/health", "HTTP Error 404: Not Found"}},
     kFourPaths,
     2},
};

class KeptConnection : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptConnection, ProbesShareWhatTheDaemonAllows) {
  const KeptCase& c = GetParam();
  std::map<std::string, KeptReply> replies;
  for (const auto& [path, body] : healthy_bodies()) {
    replies[path] = {{{0, answer_with_length(body)}}, KeptEnd::keep};
  }
  for (const auto& [path, reply] : c.changed) {
    replies[path] = reply;
  }
  RawServer server(KeepAlive{}, replies);
  ASSERT_TRUE(server.ok());

  RunResult run = run_doctor({"--base-url", server.url(), "--timeout", c.timeout}, 60);

  EXPECT_EQ(run.exit_code, c.failed.empty() ? 0 : 2) << run.out << run.err;
  expect_report_lines(run, endpoint_check_lines(c.failed));
  EXPECT_EQ(server.requests(), request_lines_for(c.requests));
  EXPECT_EQ(server.connections(), c.connections);
}

INSTANTIATE_TEST_SUITE_P(Connections, KeptConnection, ::testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Answers at the byte level, one connection each

struct ByteCase {
  std::string name;
  std::map<std::string, RawReply> replies;  // other paths answer healthily
  std::string base_url;                     // "{url}" stands for the server's
  std::string timeout;
  std::map<std::string, std::string> failed;  // endpoint -> message; the others pass
  bool sends_nothing = false;
  size_t redirects = 0;  // requests beyond the four probes
};

void PrintTo(const ByteCase& c, std::ostream* os) {
  *os << c.name;
}

// `bytes` cut after each of `cuts`, the pieces `pause` seconds apart.
RawReply trickled(const std::string& bytes, const std::vector<size_t>& cuts, double pause) {
  RawReply reply;
  size_t from = 0;
  for (size_t cut : cuts) {
    reply.pieces.push_back({from == 0 ? 0 : pause, bytes.substr(from, cut - from)});
    from = cut;
  }
  reply.pieces.push_back({pause, bytes.substr(from)});
  return reply;
}

// Cuts every `step` bytes from `begin` up to `end`.
std::vector<size_t> cuts_every(size_t step, size_t begin, size_t end) {
  std::vector<size_t> cuts;
  for (size_t at = begin; at < end; at += step) {
    cuts.push_back(at);
  }
  return cuts;
}

// One header line that takes 1.2 s to arrive, 0.1 s a piece.
RawReply slow_header_line() {
  const std::string head = "HTTP/1.1 200 OK\r\nX-Padding: ";
  const std::string bytes = head + std::string(48, 'p') +
                            "\r\nContent-Length: " + std::to_string(kHealthyStatusBody.size()) +
                            "\r\nConnection: close\r\n\r\n" + std::string(kHealthyStatusBody);
  return trickled(bytes, cuts_every(4, head.size(), head.size() + 48), 0.1);
}

// A chunk-size line, padded with an extension, that takes 1.2 s to arrive.
RawReply slow_chunk_size_line() {
  char size[32];
  std::snprintf(size, sizeof size, "%zx;pad=", kHealthyMetricsBody.size());
  const std::string head =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
      std::string(size);
  const std::string bytes =
      head + std::string(48, 'p') + "\r\n" + std::string(kHealthyMetricsBody) + "\r\n0\r\n\r\n";
  return trickled(bytes, cuts_every(4, head.size(), head.size() + 48), 0.1);
}

const std::string kCutOff = "Response header cut off: the connection closed before its end";
const std::string kQuery = "The base URL has a query ('?'): the endpoint path cannot follow it";
const std::string kFragment =
    "The base URL has a fragment ('#'): the endpoint path cannot follow it";

std::map<std::string, std::string> all_four(const std::string& message) {
  std::map<std::string, std::string> failed;
  for (const std::string& endpoint : kEndpoints) {
    failed[endpoint] = message;
  }
  return failed;
}

// A whole answer with the status line `status_line`, closing its connection.
std::string with_status_line(const std::string& status_line, std::string_view body) {
  return status_line +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

std::string malformed(const std::string& status_line, const std::string& problem) {
  return "Malformed status line '" + status_line + "': " + problem;
}

const std::string kNotHttp = "it does not begin with \"HTTP/\"";
const std::string kNoSpaceAfterCode =
    "the status code is not followed by a space or the line's end";

const std::vector<ByteCase> kByteCases = {
    // The HTTP client reads a status line it cannot parse, but whose first
    // five letters spell "http/" in any case, as "HTTP/1.0 200".
    {"StatusLineNotInCapitals",
     {{"/status", {{{0, with_status_line("htTP/1.1 502 Bad Gateway", kHealthyStatusBody)}}}},
      {"/metrics", {{{0, with_status_line("http/1.1 200 OK", kHealthyMetricsBody)}}}}},
     "{url}",
     "5",
     {{"/status", malformed("htTP/1.1 502 Bad Gateway", kNotHttp)},
      {"/metrics", malformed("http/1.1 200 OK", kNotHttp)}}},
    // Lines the HTTP client reads by their first three digits.
    {"MalformedStatusLines",
     {{"/status", {{{0, with_status_line("HTTP/1.1 200-OK", kHealthyStatusBody)}}}},
      {"/health", {{{0, with_status_line("HTTP/1.1  200 OK", kHealthyHealthBody)}}}},
      {"/contract", {{{0, with_status_line("HTTP/1.1 200OK", kHealthyContractBody)}}}},
      {"/metrics", {{{0, with_status_line("HTTP/1.1 200\tOK", kHealthyMetricsBody)}}}}},
     "{url}",
     "5",
     {{"/status", malformed("HTTP/1.1 200-OK", kNoSpaceAfterCode)},
      {"/health",
       malformed("HTTP/1.1  200 OK",
                 "the version is not followed by one space and a three-digit status code")},
      {"/contract", malformed("HTTP/1.1 200OK", kNoSpaceAfterCode)},
      {"/metrics", malformed("HTTP/1.1 200\tOK", kNoSpaceAfterCode)}}},
    // Interim answers and redirects are held to the same rule; only the
    // final answer's own blank line completes its header block.
    {"InterimAnswersBeforeTheFinalOne",
     {{"/status",
       {{{0,
          "HTTP/1.1 103 Early Hints\r\nLink: </style.css>\r\n\r\nHTTP/1.1 100 "
          "Continue\r\n\r\n" +
              with_status_line("HTTP/1.1 200 OK", kHealthyStatusBody)}}}}},
     "{url}",
     "5",
     {}},
    {"InterimAnswerThenACutOffFinalOne",
     {{"/metrics", {{{0, "HTTP/1.1 103 Early Hints\r\n\r\nHttp/1.1 200 OK\r\nContent-Ty"}}}},
      {"/contract", {{{0, "HTTP/1.1 103 Early Hints\r\n\r\nhttp/1.1 200 OK\r\nContent-Ty"}}}},
      {"/health", {{{0, "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"}}}}},
     "{url}",
     "5",
     {{"/metrics", malformed("Http/1.1 200 OK", kNotHttp)},
      {"/contract", malformed("http/1.1 200 OK", kNotHttp)},
      {"/health", "Empty reply from server"}}},
    {"MalformedInterimAnswer",
     {{"/health",
       {{{0, "htTP/1.1 103 Early Hints\r\n\r\n" +
                 with_status_line("HTTP/1.1 200 OK", kHealthyHealthBody)}}}}},
     "{url}",
     "5",
     {{"/health", malformed("htTP/1.1 103 Early Hints", kNotHttp)}}},
    {"MalformedStatusLineAfterARedirect",
     {{"/health",
       {{{0,
          "HTTP/1.1 302 Found\r\nLocation: /moved/health\r\nContent-Length: "
          "0\r\nConnection: close\r\n\r\n"}}}},
      {"/moved/health", {{{0, with_status_line("Http/1.1 200 OK", kHealthyHealthBody)}}}}},
     "{url}",
     "5",
     {{"/health", malformed("Http/1.1 200 OK", kNotHttp)}},
     false,
     1},
    {"MalformedRedirect",
     {{"/contract",
       {{{0,
          "htTP/1.1 302 Found\r\nLocation: /status\r\nContent-Length: "
          "0\r\nConnection: close\r\n\r\n"}}}}},
     "{url}",
     "5",
     {{"/contract", malformed("htTP/1.1 302 Found", kNotHttp)}}},
    {"HeaderCutInsideAField",
     {{"/status", {{{0, "HTTP/1.1 200 OK\r\nContent-Ty"}}}},
      {"/metrics", {{{0, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"}}}}},
     "{url}",
     "5",
     {{"/status", kCutOff}, {"/metrics", kCutOff}}},
    {"StatusLineOnly",
     {{"/health", {{{0, "HTTP/1.1 200 OK\r\n"}}}}},
     "{url}",
     "5",
     {{"/health", kCutOff}}},
    // The interim answer's header block is whole; the final one's is not.
    {"CutAfterAnInterimAnswer",
     {{"/contract", {{{0, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"}}}}},
     "{url}",
     "5",
     {{"/contract", kCutOff}}},
    {"HeaderLineLongerThanAccepted",
     {{"/metrics",
       {{{0, "HTTP/1.1 200 OK\r\nX-Long: " + std::string(200'000, 'a') +
                 "\r\nContent-Length: 0\r\n\r\n"}}}}},
     "{url}",
     "5",
     {{"/metrics", "Response header too large: a header line longer than 102400 bytes"}}},
    // Each wait is 0.1 s; the line as a whole takes longer than the timeout.
    {"HeaderBytesTrickled", {{"/status", slow_header_line()}}, "{url}", "1", {}},
    {"ChunkSizeBytesTrickled", {{"/metrics", slow_chunk_size_line()}}, "{url}", "1", {}},
    {"QueryInBaseUrl", {}, "{url}/api?key=abc", "5", all_four(kQuery), true},
    {"QueryRightAfterThePort", {}, "{url}?", "5", all_four(kQuery), true},
    {"FragmentInBaseUrl", {}, "{url}/api#top", "5", all_four(kFragment), true},
};

class ByteLevel : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteLevel, AnswerCountsOnlyOnceItsHeaderArrived) {
  const ByteCase& c = GetParam();
  std::map<std::string, RawReply> replies;
  for (const auto& [path, body] : healthy_bodies()) {
    replies[path] = {{{0, answer_with_length(body, "Connection: close\r\n")}}};
  }
  for (const auto& [path, reply] : c.replies) {
    replies[path] = reply;
  }
  RawServer server(replies);
  ASSERT_TRUE(server.ok());
  std::string base_url = c.base_url;
  base_url.replace(base_url.find("{url}"), 5, server.url());

  RunResult run = run_doctor({"--base-url", base_url, "--timeout", c.timeout}, 60);

  EXPECT_EQ(run.exit_code, c.failed.empty() ? 0 : 2) << run.out << run.err;
  expect_report_lines(run, endpoint_check_lines(c.failed));
  std::vector<std::string> requests = server.requests();
  if (c.sends_nothing) {
    EXPECT_EQ(requests, std::vector<std::string>{});
  } else {
    EXPECT_EQ(requests.size(), 4u + c.redirects);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ByteLevel, ::testing::ValuesIn(kByteCases),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// https

// A redirect may lead from https to https, never down to plain http, even
// when the http address would answer.
TEST(Https, RedirectToPlainHttpIsRefused) {
  RawServer plain(
      {{"/status", {{{0, answer_with_length(kHealthyStatusBody, "Connection: close\r\n")}}}}});
  ASSERT_TRUE(plain.ok());
  std::map<std::string, std::string> files;
  for (const auto& [path, body] : healthy_bodies()) {
    files[path.substr(1)] = "HTTP/1.0 " + answer_with_length(body).substr(9);
  }
  files["status"] =
      "HTTP/1.0 302 Found\r\nLocation: " + plain.url() + "/status\r\nContent-Length: 0\r\n\r\n";
  files["health"] = "HTTP/1.0 302 Found\r\nLocation: /moved\r\nContent-Length: 0\r\n\r\n";
  files["moved"] = files["contract"];
  TlsServer server(files, "IP:127.0.0.1", 60, TlsFiles::responses);
  ASSERT_TRUE(server.ok());

  RunResult run = run_doctor_with_trust({"SSL_CERT_FILE=" + server.certificate()}, server.url());

  EXPECT_EQ(run.exit_code, 2);
  expect_report_lines(
      run, endpoint_check_lines({{"/status", "Refused a redirect from https to plain http"}}));
  EXPECT_EQ(plain.requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zun3::e2e
