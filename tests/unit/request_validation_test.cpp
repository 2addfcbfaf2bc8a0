// Cases:
//   check_url: http and https accepted, IPv6 and user:password hosts
//     included; refused with their message: no scheme, a scheme other than
//     http and https, no host after "//" or no "//" at all, a query or a
//     fragment the path would follow, a password cut short by its '/'; a
//     refused URL's password is shown as "***"
//   check_timeout: positive seconds and +infinity accepted; zero, negative
//     and NaN refused
#include "probe/request_validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zun3 {
namespace {

struct UrlCase {
  const char* name;
  std::string url;
  bool https;           // when accepted
  std::string message;  // empty: accepted; else the start of the message
};

const UrlCase kUrls[] = {
    {"Http", "http://127.0.0.1:9095/status", false, ""},
    {"Https", "https://127.0.0.1:9095/status", true, ""},
    {"Ipv6Host", "http://[::1]:9095/status", false, ""},
    {"UserAndPassword", "http://user:s3cret@127.0.0.1:9095/status", false, ""},
    {"NoScheme", "127.0.0.1:9095/status", false, "Invalid URL '127.0.0.1:9095/status': "},
    {"FileScheme", "file:///etc/status", false,
     "Unsupported URL scheme 'file': only http and https are supported"},
    {"EmptyHost", "http:///status", false, "Invalid URL 'http:///status': No host part in the URL"},
    {"NoSlashes", "https:/status", false, "Invalid URL 'https:/status': No host part in the URL"},
    {"Query", "http://127.0.0.1:9095?x=1/status", false,
     "The base URL has a query ('?'): the endpoint path cannot follow it"},
    {"Fragment", "http://127.0.0.1:9095#top/status", false,
     "The base URL has a fragment ('#'): the endpoint path cannot follow it"},
    {"PasswordCutShort", "http://user:pa/ss@127.0.0.1:9095/status", false,
     "The base URL has an '@' after its host and port: a password's '/', '?' and '#' must be "
     "percent-encoded (%2F, %3F, %23)"},
    {"RefusedUrlHidesItsPassword", "http://user:s3cret@[::1/status", false,
     "Invalid URL 'http://user:***@[::1/status': "},
};

class CheckUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(CheckUrl, AcceptsOrSaysWhy) {
  const UrlCase& c = GetParam();
  Result<HttpRequest> request = check_url(c.url, 2.5);
  if (c.message.empty()) {
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->url, c.url);
    EXPECT_EQ(request->https, c.https);
    EXPECT_EQ(request->timeout, 2.5);
  } else {
    ASSERT_FALSE(request);
    EXPECT_TRUE(request.error().starts_with(c.message)) << request.error();
    EXPECT_EQ(request.error().find("s3cret"), std::string::npos) << request.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Urls, CheckUrl, testing::ValuesIn(kUrls),
                         [](const auto& info) { return std::string(info.param.name); });

struct TimeoutCase {
  const char* name;
  double seconds;
  bool accepted;
};

const TimeoutCase kTimeouts[] = {
    {"Positive", 5, true},
    {"Tiny", 1e-3, true},
    {"Infinite", std::numeric_limits<double>::infinity(), true},
    {"Zero", 0, false},
    {"Negative", -1, false},
    {"NotANumber", std::nan(""), false},
};

class CheckTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(CheckTimeout, AcceptsOnlyPositiveSeconds) {
  Result<void> checked = check_timeout(GetParam().seconds);
  EXPECT_EQ(static_cast<bool>(checked), GetParam().accepted);
  if (!checked) {
    EXPECT_TRUE(checked.error().starts_with("Invalid timeout ")) << checked.error();
    EXPECT_TRUE(checked.error().ends_with(": it must be a positive number of seconds"))
        << checked.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Timeouts, CheckTimeout, testing::ValuesIn(kTimeouts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
