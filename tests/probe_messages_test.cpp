#include "probe/probe_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace zun3 {
namespace {

// A status line and what the probes make of it: its code, or the message
// that fails the probe.
struct StatusLineCase {
  std::string line;
  int code;             // 0: refused
  std::string message;  // when refused
};

const StatusLineCase kStatusLines[] = {
    {"HTTP/1.1 200 OK", 200, ""},
    {"HTTP/1.0 404 Not Found", 404, ""},
    {"HTTP/1.1 200", 200, ""},
    {"HTTP/1.1 404 ", 404, ""},
    {"HTTP/1.1 103 Early Hints", 103, ""},
    {"HTTP/1.1 503 a  b\tc\x1b", 503, ""},
    {"HTTP/9.9 200 OK", 200, ""},
    // The lines the HTTP client writes for HTTP/2 and HTTP/3 answers.
    {"HTTP/2 200 ", 200, ""},
    {"HTTP/2 404", 404, ""},
    {"HTTP/3 502 ", 502, ""},
    {"htTP/1.1 502 Bad Gateway", 0,
     "Malformed status line 'htTP/1.1 502 Bad Gateway': it does not begin with \"HTTP/\""},
    {"http/1.1 200 OK", 0, "Malformed status line 'http/1.1 200 OK': it does not begin*"},
    {" HTTP/1.1 200 OK", 0, "Malformed status line ' HTTP/1.1 200 OK': it does not begin*"},
    {"HTTP 200 OK", 0, "Malformed status line 'HTTP 200 OK': it does not begin*"},
    {"HTTP/11 200 OK", 0, "*: the version is not a digit, '.' and a digit"},
    {"HTTP/1 200 OK", 0, "*: the version is not a digit, '.' and a digit"},
    {"HTTP/1.x 200 OK", 0, "*: the version is not a digit, '.' and a digit"},
    {"HTTP/2.0", 0, "*: the version is not followed by one space and a three-digit status code"},
    {"HTTP/4 200", 0, "*: the version is not a digit, '.' and a digit"},
    {"HTTP/1.1  200 OK", 0, "*: the version is not followed by one space and*"},
    {"HTTP/1.1\t200 OK", 0, "*: the version is not followed by one space and*"},
    {"HTTP/1.1 20 OK", 0, "*: the version is not followed by one space and*"},
    {"HTTP/1.1 2x0 OK", 0, "*: the version is not followed by one space and*"},
    {"HTTP/1.1 2000 OK", 0, "*: the status code is not followed by a space or the line's end"},
    {"HTTP/1.1 200OK", 0, "*: the status code is not followed by a space or the line's end"},
    {"HTTP/2 200OK", 0, "*: the status code is not followed by a space or the line's end"},
    {"", 0, "Malformed status line '': it does not begin with \"HTTP/\""},
    // Long lines are quoted by their start; bad bytes repaired; passwords hidden.
    {"X" + std::string(100, 'y'), 0, "Malformed status line 'X" + std::string(79, 'y') + "...': *"},
    {"HTTP/1.1 2\xff", 0, "Malformed status line 'HTTP/1.1 2\xef\xbf\xbd': *"},
    {"see http://u:s3cret@h/ 200", 0, "Malformed status line 'see http://u:***@h/ 200': *"},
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

INSTANTIATE_TEST_SUITE_P(Lines, StatusLine, testing::ValuesIn(kStatusLines));

struct HttpErrorCase {
  long code;
  std::string status_line;
  std::string message;
};

const HttpErrorCase kHttpErrors[] = {
    {404, "HTTP/1.1 404 Not Found", "HTTP Error 404: Not Found"},
    {404, "HTTP/1.1 404 ", "HTTP Error 404: "},
    {500, "HTTP/1.1 500", "HTTP Error 500: "},
    {503, "HTTP/1.1 503 Busy  now ", "HTTP Error 503: Busy  now "},
    {418, "HTTP/1.1 418 T\xe9\xff", "HTTP Error 418: T\xef\xbf\xbd\xef\xbf\xbd"},
    // HTTP/2 and HTTP/3 carry no reason: the standard one stands in.
    {404, "HTTP/2 404 ", "HTTP Error 404: Not Found"},
    {502, "HTTP/3 502", "HTTP Error 502: Bad Gateway"},
    {599, "HTTP/2 599 ", "HTTP Error 599: "},
    // A URL in the reason keeps its password hidden; other text stays.
    {302, "HTTP/1.1 302 see http://ops:s3cret@h/x", "HTTP Error 302: see http://ops:***@h/x"},
    {503, "HTTP/1.1 503 mail ops:oncall@example.org",
     "HTTP Error 503: mail ops:oncall@example.org"},
};

class HttpError : public testing::TestWithParam<HttpErrorCase> {};

TEST_P(HttpError, GivesTheCodeAndReason) {
  EXPECT_EQ(http_error(GetParam().code, GetParam().status_line), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpError, testing::ValuesIn(kHttpErrors));

struct TransferCase {
  const char* name;
  TransferFailure failure;
  std::string message;
};

void PrintTo(const TransferCase& c, std::ostream* os) {
  *os << c.name;
}

const TransferCase kTransfers[] = {
    {"client_text", {CURLE_COULDNT_CONNECT, "Failed to connect\n"}, "Failed to connect"},
    {"line_endings", {CURLE_RECV_ERROR, "reset\r\n\r\n"}, "reset"},
    {"bad_bytes", {CURLE_RECV_ERROR, "bad \xff"}, "bad \xef\xbf\xbd"},
    {"https_to_http",
     {CURLE_UNSUPPORTED_PROTOCOL, "Protocol \"http\" not supported", true},
     "Refused a redirect from https to plain http"},
    {"http_scheme_refused",
     {CURLE_UNSUPPORTED_PROTOCOL, "Protocol \"ftp\" not supported", false},
     "Protocol \"ftp\" not supported"},
    {"header_line_too_long",
     {CURLE_OUT_OF_MEMORY, "Out of memory", false, true, false},
     "Response header too large: a header line longer than " +
         std::to_string(CURL_MAX_HTTP_HEADER) + " bytes"},
    {"out_of_memory_before_sending",
     {CURLE_OUT_OF_MEMORY, "Out of memory", false, false, false},
     "Out of memory"},
    {"out_of_memory_in_body",
     {CURLE_OUT_OF_MEMORY, "Out of memory", false, true, true},
     "Out of memory"},
    // Proxy settings the client could not use, quoted with their password.
    {"proxy_port",
     {CURLE_COULDNT_RESOLVE_PROXY, "Unsupported proxy syntax in 'http://bob:Tr0ub4dor@h:70000'"},
     "Unsupported proxy syntax in 'http://bob:***@h:70000'"},
    {"proxy_scheme",
     {CURLE_COULDNT_CONNECT, "Unsupported proxy scheme for 'socks9://bob:Tr0ub4dor@h:1'"},
     "Unsupported proxy scheme for 'socks9://bob:***@h:1'"},
    {"proxy_without_scheme",
     {CURLE_COULDNT_RESOLVE_PROXY, "Unsupported proxy syntax in 'bob:Tr0ub4dor@h:70000'"},
     "Unsupported proxy syntax in 'bob:***@h:70000'"},
    {"quoted_host_kept",
     {CURLE_PEER_FAILED_VERIFICATION, "no name matches target host name '127.0.0.1'"},
     "no name matches target host name '127.0.0.1'"},
};

class TransferError : public testing::TestWithParam<TransferCase> {};

TEST_P(TransferError, IsOneLineWithoutSecrets) {
  EXPECT_EQ(transfer_error(GetParam().failure), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Failures, TransferError, testing::ValuesIn(kTransfers),
                         [](const auto& info) { return std::string(info.param.name); });

struct MaskCase {
  std::string text;
  std::string shown;
};

const MaskCase kMasks[] = {
    {"", ""},
    {"no URL at all", "no URL at all"},
    {"at http://u:s3cret@h:1/x now", "at http://u:***@h:1/x now"},
    {"'https://u:s3cret@h': refused", "'https://u:***@h': refused"},
    {"a http://u:p1@h and b socks5h://v:p2@k", "a http://u:***@h and b socks5h://v:***@k"},
    {"http://u:p1@h/?next=http://v:p2@k", "http://u:***@h/?next=http://v:***@k"},
    {"http://h/?next=http://v:p2@k", "http://h/?next=http://v:***@k"},
    {"HTTP://U:P@H", "HTTP://U:***@H"},
    {"x+y.z-1://u:p@h", "x+y.z-1://u:***@h"},
    {"http://admin:a/b#c@host:9095/status", "http://admin:***@host:9095/status"},
    {"http://admin:a/b@host and mail ops:oncall@example.org",
     "http://admin:***@host and mail ops:oncall@example.org"},
    {"Invalid URL 'http://admin:***@h/status'", "Invalid URL 'http://admin:***@h/status'"},
    {"http://admin:2024/Spring@host:9095/status", "http://admin:***@host:9095/status"},
    {"http://127.0.0.1:9095/a@b", "http://127.0.0.1:***@b"},
    // Only URLs change.
    {"mail ops:oncall@example.org", "mail ops:oncall@example.org"},
    {"user:pass@host", "user:pass@host"},
    {"://u:p@h", "://u:p@h"},
    {"1://u:p@h", "1://u:p@h"},
    {"http://u:***@127.0.0.1:1/x@y", "http://u:***@127.0.0.1:1/x@y"},
    {"http://h:1 then a:b@c", "http://h:1 then a:b@c"},
    {"http://u:p\n@h", "http://u:p\n@h"},
};

class HidePasswordsIn : public testing::TestWithParam<MaskCase> {};

TEST_P(HidePasswordsIn, MasksOnlyInsideUrls) {
  EXPECT_EQ(hide_passwords_in(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Messages, HidePasswordsIn, testing::ValuesIn(kMasks));

TEST(HidePasswordsIn, ManyNestedUrlsStayCheap) {
  std::string text;
  for (int i = 0; i < 30'000; ++i) {
    text += "a://b:c/";
  }
  text += "@h";
  // One password from the first ':' to the only '@'.
  EXPECT_EQ(hide_passwords_in(text), "a://b:***@h");
  std::string no_at(240'000, 'x');
  for (size_t i = 0; i + 8 < no_at.size(); i += 8) {
    no_at.replace(i, 8, "a://b:c/");
  }
  EXPECT_EQ(hide_passwords_in(no_at), no_at);
}

}  // namespace
}  // namespace zun3
