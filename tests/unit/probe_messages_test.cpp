#include "probe/probe_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace zun3 {
namespace {

struct HttpErrorCase {
  const char* name;
  long code;
  std::string status_line;
  std::string message;
};

const HttpErrorCase kHttpErrors[] = {
    {"not_found", 404, "HTTP/1.1 404 Not Found", "HTTP Error 404: Not Found"},
    {"empty_reason", 404, "HTTP/1.1 404 ", "HTTP Error 404: "},
    {"no_reason", 500, "HTTP/1.1 500", "HTTP Error 500: "},
    {"reason_spaces_kept", 503, "HTTP/1.1 503 Busy  now ", "HTTP Error 503: Busy  now "},
    {"bad_bytes_repaired", 418, "HTTP/1.1 418 T\xe9\xff",
     "HTTP Error 418: T\xef\xbf\xbd\xef\xbf\xbd"},
    // HTTP/2 and HTTP/3 carry no reason: the standard one stands in.
    {"http_2_standard_reason", 404, "HTTP/2 404 ", "HTTP Error 404: Not Found"},
    {"http_3_standard_reason", 502, "HTTP/3 502", "HTTP Error 502: Bad Gateway"},
    {"unknown_code_no_reason", 599, "HTTP/2 599 ", "HTTP Error 599: "},
    // A URL in the reason keeps its password hidden; other text stays.
    {"password_in_url_hidden", 302, "HTTP/1.1 302 see http://ops:s3cret@h/x",
     "HTTP Error 302: see http://ops:***@h/x"},
    {"address_outside_url_kept", 503, "HTTP/1.1 503 mail ops:oncall@example.org",
     "HTTP Error 503: mail ops:oncall@example.org"},
};

class HttpError : public testing::TestWithParam<HttpErrorCase> {};

TEST_P(HttpError, GivesTheCodeAndReason) {
  EXPECT_EQ(http_error(GetParam().code, GetParam().status_line), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpError, testing::ValuesIn(kHttpErrors),
                         [](const auto& info) { return std::string(info.param.name); });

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
  const char* name;
  std::string text;
  std::string shown;
};

const MaskCase kMasks[] = {
    {"empty", "", ""},
    {"no_url", "no URL at all", "no URL at all"},
    {"url_in_text", "at http://u:s3cret@h:1/x now", "at http://u:***@h:1/x now"},
    {"quoted_url", "'https://u:s3cret@h': refused", "'https://u:***@h': refused"},
    {"two_urls", "a http://u:p1@h and b socks5h://v:p2@k",
     "a http://u:***@h and b socks5h://v:***@k"},
    {"url_in_query", "http://u:p1@h/?next=http://v:p2@k", "http://u:***@h/?next=http://v:***@k"},
    {"only_the_inner_url", "http://h/?next=http://v:p2@k", "http://h/?next=http://v:***@k"},
    {"upper_case", "HTTP://U:P@H", "HTTP://U:***@H"},
    {"scheme_of_symbols", "x+y.z-1://u:p@h", "x+y.z-1://u:***@h"},
    {"slash_and_hash_in_password", "http://admin:a/b#c@host:9095/status",
     "http://admin:***@host:9095/status"},
    {"slash_in_password_then_address", "http://admin:a/b@host and mail ops:oncall@example.org",
     "http://admin:***@host and mail ops:oncall@example.org"},
    {"already_hidden", "Invalid URL 'http://admin:***@h/status'",
     "Invalid URL 'http://admin:***@h/status'"},
    {"digits_then_slash_in_password", "http://admin:2024/Spring@host:9095/status",
     "http://admin:***@host:9095/status"},
    // An '@' after a port: what precedes it may be a password cut short.
    {"at_in_path_after_port", "http://127.0.0.1:9095/a@b", "http://127.0.0.1:***@b"},
    // Only URLs change.
    {"address", "mail ops:oncall@example.org", "mail ops:oncall@example.org"},
    {"userinfo_without_scheme", "user:pass@host", "user:pass@host"},
    {"no_scheme_name", "://u:p@h", "://u:p@h"},
    {"scheme_starting_with_digit", "1://u:p@h", "1://u:p@h"},
    {"at_in_path_after_hidden", "http://u:***@127.0.0.1:1/x@y", "http://u:***@127.0.0.1:1/x@y"},
    {"at_after_the_url", "http://h:1 then a:b@c", "http://h:1 then a:b@c"},
    {"line_feed_in_userinfo", "http://u:p\n@h", "http://u:p\n@h"},
};

class HidePasswordsIn : public testing::TestWithParam<MaskCase> {};

TEST_P(HidePasswordsIn, MasksOnlyInsideUrls) {
  EXPECT_EQ(hide_passwords_in(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Messages, HidePasswordsIn, testing::ValuesIn(kMasks),
                         [](const auto& info) { return std::string(info.param.name); });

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
