#include "common/url_password.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

struct UrlCase {
  const char* url;
  const char* shown;
};

class HidePassword : public testing::TestWithParam<UrlCase> {};

TEST_P(HidePassword, ShowsThePasswordAsStars) {
  EXPECT_EQ(hide_password(GetParam().url), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, HidePassword,
    testing::Values(
        UrlCase{"http://admin:s3cret@host:9095/x", "http://admin:***@host:9095/x"},
        UrlCase{"https://admin:s3cret@host", "https://admin:***@host"},
        UrlCase{"HTTP://admin:s3cret@host", "HTTP://admin:***@host"},
        UrlCase{"http://admin:s%33cr%65t@host", "http://admin:***@host"},
        UrlCase{"http://admin:@host", "http://admin:***@host"},
        UrlCase{"http://:s3cret@host", "http://:***@host"},
        // The userinfo ends at the authority's last '@'; the password starts
        // at its first ':'.
        UrlCase{"http://admin:s3@cr:et@host/p@q", "http://admin:***@host/p@q"},
        UrlCase{"http://ad@min:s3cret@host", "http://ad@min:***@host"},
        UrlCase{"http://admin:s3cret@[::1]:9095", "http://admin:***@[::1]:9095"},
        UrlCase{"http://admin:s3cret@[::1", "http://admin:***@[::1"},
        UrlCase{"http://admin:s3cret@host?q#f", "http://admin:***@host?q#f"},
        UrlCase{"http://admin:s3cret@host#f", "http://admin:***@host#f"},
        // Slash counts and forms the HTTP client accepts or rejects alike.
        UrlCase{"http:/admin:s3cret@host", "http:/admin:***@host"},
        UrlCase{"http:///admin:s3cret@host", "http:///admin:***@host"},
        UrlCase{"http:admin:s3cret@host", "http:***@host"},
        UrlCase{"admin:s3cret@host:9095/x", "admin:***@host:9095/x"},
        UrlCase{"//admin:s3cret@host", "//admin:***@host"},
        UrlCase{"admin:s3cret@host/x?next=http://y", "admin:***@host/x?next=http://y"},
        UrlCase{"--bas-url=http://admin:s3cret@host", "--bas-url=http://admin:***@host"},
        // A '/', '?' or '#' in the password ends the authority early; the
        // password then runs to the text's last '@'.
        UrlCase{"http://admin:a/b#c@host:9095", "http://admin:***@host:9095"},
        UrlCase{"http://admin:s3/cr@host/x", "http://admin:***@host/x"},
        UrlCase{"http://admin:s3?cr@host", "http://admin:***@host"},
        UrlCase{"http://admin:s3#cr@host", "http://admin:***@host"},
        UrlCase{"https://admin:a/b@c@host", "https://admin:***@host"},
        UrlCase{"http://admin:9x/s3cret@host", "http://admin:***@host"},
        UrlCase{"http://[::1]:s3/cret@host", "http://[::1]:***@host"},
        UrlCase{"admin:s3/cret@host:9095", "admin:***@host:9095"},
        UrlCase{"--bas-url=http://admin:s3?cret@host", "--bas-url=http://admin:***@host"}));

INSTANTIATE_TEST_SUITE_P(
    NoPassword, HidePassword,
    testing::Values(UrlCase{"http://127.0.0.1:9095", "http://127.0.0.1:9095"},
                    UrlCase{"http://admin@host:9095/x", "http://admin@host:9095/x"},
                    UrlCase{"http://[::1]:9095/a:b", "http://[::1]:9095/a:b"},
                    UrlCase{"http://host/a:b@c", "http://host/a:b@c"},
                    UrlCase{"http://host?a:b@c", "http://host?a:b@c"},
                    UrlCase{"http://host#a:b@c", "http://host#a:b@c"},
                    // What the client reads as a host and a port stays as it is.
                    UrlCase{"http://127.0.0.1:9095/a@b", "http://127.0.0.1:9095/a@b"},
                    UrlCase{"http://u:***@127.0.0.1:1/x@y", "http://u:***@127.0.0.1:1/x@y"},
                    UrlCase{"http://host:/a@b", "http://host:/a@b"},
                    UrlCase{"http://admin:/s3cret@host", "http://admin:/s3cret@host"},
                    UrlCase{"http://[::1]:9095/a:b@c", "http://[::1]:9095/a:b@c"},
                    UrlCase{"http://[::1/a:b@c", "http://[::1/a:b@c"},
                    UrlCase{"http://host:abc/x", "http://host:abc/x"},
                    UrlCase{"host:9095", "host:9095"}, UrlCase{"", ""},
                    UrlCase{"http://", "http://"}, UrlCase{"@", "@"},
                    UrlCase{"h\xc3\xa9:9095/\xf0\x9f\x98\x80", "h\xc3\xa9:9095/\xf0\x9f\x98\x80"}));

}  // namespace
}  // namespace zun3
