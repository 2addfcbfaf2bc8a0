#include "probe/exchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace zun3 {
namespace {

// Header lines as the HTTP client hands them over, one call each, and what
// the exchange then knows: whether the final answer's header block ended,
// the status line it keeps, and whether a line stopped the transfer.
struct HeaderCase {
  const char* name;
  std::vector<std::string> lines;
  bool complete;
  std::string status_line;
  bool stopped = false;
};

const HeaderCase kHeaderCases[] = {
    {"Plain", {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "\r\n"}, true, "HTTP/1.1 200 OK"},
    {"BareLineFeeds", {"HTTP/1.0 204 No Content\n", "\n"}, true, "HTTP/1.0 204 No Content"},
    {"CutInsideTheHeaders",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n"},
     false,
     "HTTP/1.1 200 OK"},
    {"InterimThenFinal",
     {"HTTP/1.1 103 Early Hints\r\n", "Link: </a>\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
     true,
     "HTTP/1.1 200 OK"},
    // The interim answer's blank line does not complete the final one.
    {"InterimThenCutFinal",
     {"HTTP/1.1 103 Early Hints\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Server: x\r\n"},
     false,
     "HTTP/1.1 200 OK"},
    {"InterimAlone", {"HTTP/1.1 100 Continue\r\n", "\r\n"}, false, "HTTP/1.1 100 Continue"},
    {"RedirectThenFinal",
     {"HTTP/1.1 301 Moved\r\n", "Location: /b\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
     true,
     "HTTP/1.1 200 OK"},
    {"TrailersAfterTheFinalAnswer",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n", "Checksum: 1\r\n", "\r\n"},
     true,
     "HTTP/1.1 200 OK"},
    {"Http2", {"HTTP/2 200 \r\n", "content-type: a\r\n", "\r\n"}, true, "HTTP/2 200 "},
    {"MalformedFirstLine", {"htTP/1.1 502 Bad Gateway\r\n"}, false, "", true},
    {"MalformedFinalAfterInterim",
     {"HTTP/1.1 103 Early Hints\r\n", "\r\n", "HTTP/1.1 2000 OK\r\n"},
     false,
     "HTTP/1.1 103 Early Hints",
     true},
    // A Content-Length that is not one decimal number that fits stops the
    // transfer, in whichever answer it comes; repeated, it must not differ.
    {"content_length_overflowing",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 99999999999999999999\r\n"},
     false,
     "HTTP/1.1 200 OK",
     true},
    {"content_length_trailing_letter",
     {"HTTP/1.1 200 OK\r\n", "content-length: 2x\r\n"},
     false,
     "HTTP/1.1 200 OK",
     true},
    {"content_length_differing_list",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 2, 9\r\n"},
     false,
     "HTTP/1.1 200 OK",
     true},
    {"content_length_differing_lines",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "Content-Length: 9\r\n"},
     false,
     "HTTP/1.1 200 OK",
     true},
    {"content_length_same_twice",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 2, 2\r\n", "Content-Length: 2\r\n", "\r\n"},
     true,
     "HTTP/1.1 200 OK"},
    // Each answer has its own length.
    {"content_length_per_answer",
     {"HTTP/1.1 301 Moved\r\n", "Content-Length: 5\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
      "Content-Length: 2\r\n", "\r\n"},
     true,
     "HTTP/1.1 200 OK"},
    {"content_length_in_interim",
     {"HTTP/1.1 103 Early Hints\r\n", "Content-Length: x\r\n"},
     false,
     "HTTP/1.1 103 Early Hints",
     true},
    // Trailers frame nothing.
    {"content_length_trailer_ignored",
     {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n", "Content-Length: x\r\n",
      "\r\n"},
     true,
     "HTTP/1.1 200 OK"},
};

class ExchangeHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(ExchangeHeaders, FinalAnswerEndsItsHeaderBlock) {
  const HeaderCase& c = GetParam();
  Exchange ex;
  bool stopped = false;
  for (const std::string& line : c.lines) {
    if (!ex.take_header_line(line)) {
      stopped = true;
      break;
    }
  }
  EXPECT_EQ(stopped, c.stopped);
  EXPECT_EQ(ex.malformed.has_value(), c.stopped);
  EXPECT_EQ(ex.header_complete, c.complete);
  EXPECT_EQ(ex.status_line, c.status_line);
}

INSTANTIATE_TEST_SUITE_P(Lines, ExchangeHeaders, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the callbacks refused, as the failure the probe ends with: header
// lines, then body chunks (a sink that runs out of memory past `room` bytes
// when `room` is given), and the answer's status code. An empty message
// means nothing was refused.
struct RefusalCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> chunks;
  std::optional<size_t> room;
  long code;
  ProbeCause cause;
  std::string message;
};

const RefusalCase kRefusalCases[] = {
    {"CompleteAnswer",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "\r\n"},
     {},
     std::nullopt,
     200,
     ProbeCause::none,
     ""},
    {"MalformedStatusLine",
     {"htTP/1.1 502 Bad Gateway\r\n"},
     {},
     std::nullopt,
     0,
     ProbeCause::protocol,
     "Malformed status line"},
    {"DifferingContentLengths",
     {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "Content-Length: 9\r\n"},
     {},
     std::nullopt,
     200,
     ProbeCause::protocol,
     "Malformed Content-Length '9': differs from an earlier Content-Length"},
    // The body of an answer outside 200-299 is not read: its status fails
    // the probe, in its own words.
    {"BodyOfARefusedStatus",
     {"HTTP/1.1 404 Gone Fishing\r\n", "\r\n"},
     {"<html>"},
     std::nullopt,
     404,
     ProbeCause::http_status,
     "HTTP Error 404: Gone Fishing"},
    {"BodyBeyondMemory",
     {"HTTP/1.1 200 OK\r\n", "\r\n"},
     {"abc", "defg"},
     3,
     200,
     ProbeCause::other,
     "Out of memory: the body of 3 bytes read so far cannot grow"},
};

class ExchangeRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ExchangeRefusal, CarriesItsCause) {
  const RefusalCase& c = GetParam();
  Exchange ex;
  size_t taken = 0;
  std::function<void(std::string_view)> sink;
  if (c.room) {
    sink = [&](std::string_view bytes) {
      taken += bytes.size();
      if (taken > *c.room) {
        throw std::bad_alloc();
      }
    };
    // A body the status lets through, as the HTTP client would report it.
    ex.reserved = true;
  }
  ex.sink = &sink;
  bool going = true;
  for (const std::string& line : c.lines) {
    going = going && ex.take_header_line(line);
  }
  for (const std::string& chunk : c.chunks) {
    going = going && ex.take_body(chunk.data(), chunk.size());
  }
  std::optional<ProbeFailure> refused = ex.refusal(c.code);
  EXPECT_EQ(going, !refused.has_value());
  if (c.cause == ProbeCause::none) {
    EXPECT_FALSE(refused.has_value()) << refused->message;
    return;
  }
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(probe_cause_name(refused->cause), probe_cause_name(c.cause));
  EXPECT_EQ(refused->message.substr(0, c.message.size()), c.message);
}

INSTANTIATE_TEST_SUITE_P(Exchanges, ExchangeRefusal, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
