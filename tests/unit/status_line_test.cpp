// Cases: status lines the probes accept, with their code (HTTP/1.x, the
// HTTP client's own HTTP/2 and HTTP/3 lines, no reason, odd reasons), and
// lines refused with the problem the probe's message names (case, spaces,
// versions, codes, long lines quoted by their start, bad bytes repaired,
// passwords hidden).
#include "probe/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "probe/probe_messages.h"

namespace zun3 {
namespace {

// A status line and what the probes make of it: its code, or the message
// that fails the probe.
struct StatusLineCase {
  const char* name;
  std::string line;
  int code;             // 0: refused
  std::string message;  // when refused
};

const StatusLineCase kStatusLines[] = {
    {"Http11Ok", "HTTP/1.1 200 OK", 200, ""},
    {"Http10NotFound", "HTTP/1.0 404 Not Found", 404, ""},
    {"NoReason", "HTTP/1.1 200", 200, ""},
    {"EmptyReason", "HTTP/1.1 404 ", 404, ""},
    {"Informational", "HTTP/1.1 103 Early Hints", 103, ""},
    {"ReasonWithOddBytes", "HTTP/1.1 503 a  b\tc\x1b", 503, ""},
    {"AnyVersionDigits", "HTTP/9.9 200 OK", 200, ""},
    // The lines the HTTP client writes for HTTP/2 and HTTP/3 answers.
    {"Http2", "HTTP/2 200 ", 200, ""},
    {"Http2NoSpace", "HTTP/2 404", 404, ""},
    {"Http3", "HTTP/3 502 ", 502, ""},
    {"MixedCaseProtocol", "htTP/1.1 502 Bad Gateway", 0,
     "Malformed status line 'htTP/1.1 502 Bad Gateway': it does not begin with \"HTTP/\""},
    {"LowerCaseProtocol", "http/1.1 200 OK", 0,
     "Malformed status line 'http/1.1 200 OK': it does not begin*"},
    {"LeadingSpace", " HTTP/1.1 200 OK", 0,
     "Malformed status line ' HTTP/1.1 200 OK': it does not begin*"},
    {"NoVersion", "HTTP 200 OK", 0, "Malformed status line 'HTTP 200 OK': it does not begin*"},
    {"TwoDigitMajor", "HTTP/11 200 OK", 0, "*: the version is not a digit, '.' and a digit"},
    {"NoMinor", "HTTP/1 200 OK", 0, "*: the version is not a digit, '.' and a digit"},
    {"LetterMinor", "HTTP/1.x 200 OK", 0, "*: the version is not a digit, '.' and a digit"},
    {"NoStatusCode", "HTTP/2.0", 0,
     "*: the version is not followed by one space and a three-digit status code"},
    {"Version4", "HTTP/4 200", 0, "*: the version is not a digit, '.' and a digit"},
    {"TwoSpaces", "HTTP/1.1  200 OK", 0, "*: the version is not followed by one space and*"},
    {"Tab", "HTTP/1.1\t200 OK", 0, "*: the version is not followed by one space and*"},
    {"TwoDigitCode", "HTTP/1.1 20 OK", 0, "*: the version is not followed by one space and*"},
    {"LetterInCode", "HTTP/1.1 2x0 OK", 0, "*: the version is not followed by one space and*"},
    {"FourDigitCode", "HTTP/1.1 2000 OK", 0,
     "*: the status code is not followed by a space or the line's end"},
    {"ReasonWithoutSpace", "HTTP/1.1 200OK", 0,
     "*: the status code is not followed by a space or the line's end"},
    {"Http2ReasonWithoutSpace", "HTTP/2 200OK", 0,
     "*: the status code is not followed by a space or the line's end"},
    {"EmptyLine", "", 0, "Malformed status line '': it does not begin with \"HTTP/\""},
    // Long lines are quoted by their start; bad bytes repaired; passwords hidden.
    {"LongLineCut", "X" + std::string(100, 'y'), 0,
     "Malformed status line 'X" + std::string(79, 'y') + "...': *"},
    {"BadBytesRepaired", "HTTP/1.1 2\xff", 0, "Malformed status line 'HTTP/1.1 2\xef\xbf\xbd': *"},
    {"PasswordHidden", "see http://u:s3cret@h/ 200", 0,
     "Malformed status line 'see http://u:***@h/ 200': *"},
};

bool matches(std::string_view text, std::string_view pattern) {
  // '*' matches any run of characters.
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) {
    return text == pattern;
  }
  if (!text.starts_with(pattern.substr(0, star))) {
    return false;
  }
  for (size_t from = star; from <= text.size(); ++from) {
    if (matches(text.substr(from), pattern.substr(star + 1))) {
      return true;
    }
  }
  return false;
}

class StatusLine : public testing::TestWithParam<StatusLineCase> {};

TEST_P(StatusLine, AcceptedWithItsCodeOrRefusedWithTheProblem) {
  const StatusLineCase& c = GetParam();
  std::optional<std::string> problem = status_line_problem(c.line);
  if (c.code != 0) {
    EXPECT_FALSE(problem) << *problem;
    EXPECT_EQ(status_line_code(c.line), c.code);
    return;
  }
  ASSERT_TRUE(problem);
  EXPECT_TRUE(matches(*problem, c.message)) << *problem;
  EXPECT_EQ(status_line_code(c.line), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, StatusLine, testing::ValuesIn(kStatusLines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
