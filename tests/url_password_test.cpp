#include "common/url_password.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

struct UrlCase {
  const char* name;
  const char* url;
  const char* shown;
};

class HidePassword : public testing::TestWithParam<UrlCase> {};

TEST_P(HidePassword, ShowsThePasswordAsStars) {
  EXPECT_EQ(hide_password(GetParam().url), GetParam().shown);
}

// clang-format off
const UrlCase kPasswords[] = {
    {"plain", "http://admin:s3cret@host:9095/x", "http://admin:***@host:9095/x"},
    {"https", "https://admin:s3cret@host", "https://admin:***@host"},
    {"upper_case_scheme", "HTTP://admin:s3cret@host", "HTTP://admin:***@host"},
    {"percent_encoded", "http://admin:s%33cr%65t@host", "http://admin:***@host"},
    {"empty_password", "http://admin:@host", "http://admin:***@host"},
    {"empty_user", "http://:s3cret@host", "http://:***@host"},
    // The userinfo ends at the authority's last '@'; the password starts
    // at its first ':'.
    {"at_and_colon_in_password", "http://admin:s3@cr:et@host/p@q", "http://admin:***@host/p@q"},
    {"at_in_user", "http://ad@min:s3cret@host", "http://ad@min:***@host"},
    {"ipv6_host", "http://admin:s3cret@[::1]:9095", "http://admin:***@[::1]:9095"},
    {"unclosed_ipv6_host", "http://admin:s3cret@[::1", "http://admin:***@[::1"},
    {"query_and_fragment", "http://admin:s3cret@host?q#f", "http://admin:***@host?q#f"},
    {"fragment", "http://admin:s3cret@host#f", "http://admin:***@host#f"},
    // Slash counts and forms the HTTP client accepts or rejects alike.
    {"one_slash", "http:/admin:s3cret@host", "http:/admin:***@host"},
    {"three_slashes", "http:///admin:s3cret@host", "http:///admin:***@host"},
    {"no_slash", "http:admin:s3cret@host", "http:***@host"},
    {"no_scheme", "admin:s3cret@host:9095/x", "admin:***@host:9095/x"},
    {"scheme_relative", "//admin:s3cret@host", "//admin:***@host"},
    {"no_scheme_url_in_query", "admin:s3cret@host/x?next=http://y", "admin:***@host/x?next=http://y"},
    {"misspelt_option", "--bas-url=http://admin:s3cret@host", "--bas-url=http://admin:***@host"},
    // A '/', '?' or '#' in the password ends the authority early; the
    // password then runs to the text's last '@'.
    {"slash_and_hash_in_password", "http://admin:a/b#c@host:9095", "http://admin:***@host:9095"},
    {"slash_in_password", "http://admin:s3/cr@host/x", "http://admin:***@host/x"},
    {"question_mark_in_password", "http://admin:s3?cr@host", "http://admin:***@host"},
    {"hash_in_password", "http://admin:s3#cr@host", "http://admin:***@host"},
    {"slash_and_at_in_password", "https://admin:a/b@c@host", "https://admin:***@host"},
    {"password_like_a_port", "http://admin:9x/s3cret@host", "http://admin:***@host"},
    {"user_like_an_ipv6_host", "http://[::1]:s3/cret@host", "http://[::1]:***@host"},
    {"no_scheme_slash_in_password", "admin:s3/cret@host:9095", "admin:***@host:9095"},
    {"misspelt_option_question_mark_in_password", "--bas-url=http://admin:s3?cret@host", "--bas-url=http://admin:***@host"},
};

const UrlCase kNoPassword[] = {
    {"host_and_port", "http://127.0.0.1:9095", "http://127.0.0.1:9095"},
    {"user_only", "http://admin@host:9095/x", "http://admin@host:9095/x"},
    {"colon_in_path", "http://[::1]:9095/a:b", "http://[::1]:9095/a:b"},
    {"userinfo_in_path", "http://host/a:b@c", "http://host/a:b@c"},
    {"userinfo_in_query", "http://host?a:b@c", "http://host?a:b@c"},
    {"userinfo_in_fragment", "http://host#a:b@c", "http://host#a:b@c"},
    // What the client reads as a host and a port stays as it is.
    {"at_in_path_after_port", "http://127.0.0.1:9095/a@b", "http://127.0.0.1:9095/a@b"},
    {"already_hidden", "http://u:***@127.0.0.1:1/x@y", "http://u:***@127.0.0.1:1/x@y"},
    {"empty_port", "http://host:/a@b", "http://host:/a@b"},
    {"empty_port_after_a_user", "http://admin:/s3cret@host", "http://admin:/s3cret@host"},
    {"userinfo_in_path_after_ipv6_host", "http://[::1]:9095/a:b@c", "http://[::1]:9095/a:b@c"},
    {"unclosed_ipv6_host", "http://[::1/a:b@c", "http://[::1/a:b@c"},
    {"port_not_a_number", "http://host:abc/x", "http://host:abc/x"},
    {"host_and_port_only", "host:9095", "host:9095"},
    {"empty", "", ""},
    {"scheme_only", "http://", "http://"},
    {"lone_at", "@", "@"},
    {"non_ascii", "h\xc3\xa9:9095/\xf0\x9f\x98\x80", "h\xc3\xa9:9095/\xf0\x9f\x98\x80"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Passwords, HidePassword, testing::ValuesIn(kPasswords),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(NoPassword, HidePassword, testing::ValuesIn(kNoPassword),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
