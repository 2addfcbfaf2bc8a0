#include "probe/exchange.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zun3
