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
    {"NotFound", 404, "HTTP/1.1 404 Not Found", "HTTP Error 404: Not Found"},
    {"EmptyReason", 404, "HTTP/1.1 404 ", "HTTP Error 404: "},
    {"NoReason", 500, "HTTP/1.1 500", "HTTP Error 500: "},
    {"ReasonSpacesKept", 503, "HTTP/1.1 503 Busy  now ", "HTTP Error 503: Busy  now "},
    {"BadBytesRepaired", 418, "HTTP/1.1 418 T\xe9\xff",
     "HTTP Error 418: T\xef\xbf\xbd\xef\xbf\xbd"},
    // HTTP/2 and HTTP/3 carry no reason: the standard one stands in.
    {"Http2StandardReason", 404, "HTTP/2 404 ", "HTTP Error 404: Not Found"},
    {"Http3StandardReason", 502, "HTTP/3 502", "HTTP Error 502: Bad Gateway"},
    {"UnknownCodeNoReason", 599, "HTTP/2 599 ", "HTTP Error 599: "},
    // A URL in the reason keeps its password hidden; other text stays.
    {"PasswordInUrlHidden", 302, "HTTP/1.1 302 see http://ops:s3cret@h/x",
     "HTTP Error 302: see http://ops:***@h/x"},
    {"AddressOutsideUrlKept", 503, "HTTP/1.1 503 mail ops:oncall@example.org",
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
    {"ClientText", {CURLE_COULDNT_CONNECT, "Failed to connect\n"}, "Failed to connect"},
    {"LineEndings", {CURLE_RECV_ERROR, "reset\r\n\r\n"}, "reset"},
    {"BadBytes", {CURLE_RECV_ERROR, "bad \xff"}, "bad \xef\xbf\xbd"},
    {"HttpsToHttp",
     {CURLE_UNSUPPORTED_PROTOCOL, "Protocol \"http\" not supported", true},
     "Refused a redirect from https to plain http"},
    {"HttpSchemeRefused",
     {CURLE_UNSUPPORTED_PROTOCOL, "Protocol \"ftp\" not supported", false},
     "Protocol \"ftp\" not supported"},
    {"HeaderLineTooLong",
     {CURLE_OUT_OF_MEMORY, "Out of memory", false, true, false},
     "Response header too large: a header line longer than " +
         std::to_string(CURL_MAX_HTTP_HEADER) + " bytes"},
    {"OutOfMemoryBeforeSending",
     {CURLE_OUT_OF_MEMORY, "Out of memory", false, false, false},
     "Out of memory"},
    {"OutOfMemoryInBody",
     {CURLE_OUT_OF_MEMORY, "Out of memory", false, true, true},
     "Out of memory"},
    // Proxy settings the client could not use, quoted with their password.
    {"ProxyPort",
     {CURLE_COULDNT_RESOLVE_PROXY, "Unsupported proxy syntax in 'http://bob:Tr0ub4dor@h:70000'"},
     "Unsupported proxy syntax in 'http://bob:***@h:70000'"},
    {"ProxyScheme",
     {CURLE_COULDNT_CONNECT, "Unsupported proxy scheme for 'socks9://bob:Tr0ub4dor@h:1'"},
     "Unsupported proxy scheme for 'socks9://bob:***@h:1'"},
    {"ProxyWithoutScheme",
     {CURLE_COULDNT_RESOLVE_PROXY, "Unsupported proxy syntax in 'bob:Tr0ub4dor@h:70000'"},
     "Unsupported proxy syntax in 'bob:***@h:70000'"},
    {"ProxyPasswordAfterEncodedColon",
     {CURLE_COULDNT_RESOLVE_PROXY, "Unsupported proxy syntax in 'bob%3ATr0ub4dor:x@h:70000'"},
     "Unsupported proxy syntax in 'bob%3A***@h:70000'"},
    {"QuotedHostKept",
     {CURLE_PEER_FAILED_VERIFICATION, "no name matches target host name '127.0.0.1'"},
     "no name matches target host name '127.0.0.1'"},
};

class TransferError : public testing::TestWithParam<TransferCase> {};

TEST_P(TransferError, IsOneLineWithoutSecrets) {
  EXPECT_EQ(transfer_error(GetParam().failure), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Failures, TransferError, testing::ValuesIn(kTransfers),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrustReadingCase {
  const char* name;
  bool by_deadline;
  std::string file;
  double timeout;
  std::string message;
};

const TrustReadingCase kTrustReadings[] = {
    {"Deadline", true, "the trust bundle /etc/zun3/ca.pem", 5,
     "Deadline reached: the run's time ran out while reading the trust bundle /etc/zun3/ca.pem"},
    {"Timeout", false, "the trust bundle /etc/zun3/ca.pem", 0.5,
     "Timed out: the trust bundle /etc/zun3/ca.pem was not read within 0.5 seconds"},
    {"DirectoryEntry", false, "the certificate directory's entry /d/1a2b3c4d.0", 2,
     "Timed out: the certificate directory's entry /d/1a2b3c4d.0 was not read within 2 seconds"},
    {"BadBytesRepaired", true, "the trust bundle /tmp/\xff.pem", 1,
     "Deadline reached: the run's time ran out while reading the trust bundle "
     "/tmp/\xef\xbf\xbd.pem"},
};

class TrustReadingCut : public testing::TestWithParam<TrustReadingCase> {};

TEST_P(TrustReadingCut, NamesTheFileAndTheBound) {
  const TrustReadingCase& c = GetParam();
  EXPECT_EQ(trust_reading_cut(c.by_deadline, c.file, c.timeout), c.message);
}

INSTANTIATE_TEST_SUITE_P(Bounds, TrustReadingCut, testing::ValuesIn(kTrustReadings),
                         [](const auto& info) { return std::string(info.param.name); });

struct MaskCase {
  const char* name;
  std::string text;
  std::string shown;
};

const MaskCase kMasks[] = {
    {"Empty", "", ""},
    {"NoUrl", "no URL at all", "no URL at all"},
    {"UrlInText", "at http://u:s3cret@h:1/x now", "at http://u:***@h:1/x now"},
    {"QuotedUrl", "'https://u:s3cret@h': refused", "'https://u:***@h': refused"},
    {"TwoUrls", "a http://u:p1@h and b socks5h://v:p2@k",
     "a http://u:***@h and b socks5h://v:***@k"},
    {"UrlInQuery", "http://u:p1@h/?next=http://v:p2@k", "http://u:***@h/?next=http://v:***@k"},
    {"OnlyTheInnerUrl", "http://h/?next=http://v:p2@k", "http://h/?next=http://v:***@k"},
    {"UpperCase", "HTTP://U:P@H", "HTTP://U:***@H"},
    {"SchemeOfSymbols", "x+y.z-1://u:p@h", "x+y.z-1://u:***@h"},
    {"SlashAndHashInPassword", "http://admin:a/b#c@host:9095/status",
     "http://admin:***@host:9095/status"},
    {"SlashInPasswordThenAddress", "http://admin:a/b@host and mail ops:oncall@example.org",
     "http://admin:***@host and mail ops:oncall@example.org"},
    {"AlreadyHidden", "Invalid URL 'http://admin:***@h/status'",
     "Invalid URL 'http://admin:***@h/status'"},
    {"DigitsThenSlashInPassword", "http://admin:2024/Spring@host:9095/status",
     "http://admin:***@host:9095/status"},
    {"EncodedColonInUrl", "at http://u%3As3cret@h:1/x now", "at http://u%3A***@h:1/x now"},
    {"EncodedColonThenColonInUrl", "'https://u%3as3:cret@h' and http://v%3Ap@k",
     "'https://u%3a***@h' and http://v%3A***@k"},
    // An '@' after a port: what precedes it may be a password cut short.
    {"AtInPathAfterPort", "http://127.0.0.1:9095/a@b", "http://127.0.0.1:***@b"},
    // Only URLs change.
    {"Address", "mail ops:oncall@example.org", "mail ops:oncall@example.org"},
    {"UserinfoWithoutScheme", "user:pass@host", "user:pass@host"},
    {"NoSchemeName", "://u:p@h", "://u:p@h"},
    {"SchemeStartingWithDigit", "1://u:p@h", "1://u:p@h"},
    {"AtInPathAfterHidden", "http://u:***@127.0.0.1:1/x@y", "http://u:***@127.0.0.1:1/x@y"},
    {"AtAfterTheUrl", "http://h:1 then a:b@c", "http://h:1 then a:b@c"},
    {"LineFeedInUserinfo", "http://u:p\n@h", "http://u:p\n@h"},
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
