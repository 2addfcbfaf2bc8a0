#include "common/url_password.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zun3 {
namespace {

struct UrlCase {
  const char* name;
  const char* url;
  const char* shown;
  bool cut_short = false;  // the password ends the authority early
};

void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << c.name;
}

class HidePassword : public testing::TestWithParam<UrlCase> {};

TEST_P(HidePassword, ShowsThePasswordAsStars) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(hide_password(c.url), c.shown);
  std::optional<PasswordRange> password = password_range(c.url);
  EXPECT_EQ(password && password->cut_short, c.cut_short);
}

// clang-format off
const UrlCase kPasswords[] = {
    {"Plain",             "http://admin:s3cret@host:9095/x",   "http://admin:***@host:9095/x"},
    {"Https",             "https://admin:s3cret@host",         "https://admin:***@host"},
    {"UpperCaseScheme",   "HTTP://admin:s3cret@host",          "HTTP://admin:***@host"},
    {"PercentEncoded",    "http://admin:s%33cr%65t@host",      "http://admin:***@host"},
    {"Empty",             "http://admin:@host",                "http://admin:***@host"},
    {"NoUser",            "http://:s3cret@host",               "http://:***@host"},
    // The userinfo ends at the authority's last '@'; the password starts at
    // its first ':'.
    {"AtAndColonInside",  "http://admin:s3@cr:et@host/p@q",    "http://admin:***@host/p@q"},
    {"AtInUser",          "http://ad@min:s3cret@host",         "http://ad@min:***@host"},
    {"Ipv6Host",          "http://admin:s3cret@[::1]:9095",    "http://admin:***@[::1]:9095"},
    {"BadIpv6Host",       "http://admin:s3cret@[::1",          "http://admin:***@[::1"},
    {"QueryAfter",        "http://admin:s3cret@host?q#f",      "http://admin:***@host?q#f"},
    {"FragmentAfter",     "http://admin:s3cret@host#f",        "http://admin:***@host#f"},
    // The HTTP client decodes the userinfo before it splits it: an encoded
    // ':' starts the password as a plain one does, whichever comes first.
    {"EncodedColon",      "http://admin%3As3cretPW@host",      "http://admin%3A***@host"},
    {"EncodedColonLowerCase", "http://admin%3as3cretPW@host",  "http://admin%3a***@host"},
    {"EncodedColonThenColon", "http://admin%3as3cret:real@host", "http://admin%3a***@host"},
    {"ColonThenEncodedColon", "http://admin:s3%3Acret@host",   "http://admin:***@host"},
    {"EncodedColonFirst", "http://%3As3cret@host:9095",        "http://%3A***@host:9095"},
    {"EncodedColonEmpty", "http://admin%3A@host",              "http://admin%3A***@host"},
    {"OtherEscapeFirst",  "http://ad%2Dmin%3As3cret@host",     "http://ad%2Dmin%3A***@host"},
    {"EncodedColonNoScheme", "admin%3As3cret@host:9095/x",     "admin%3A***@host:9095/x"},
    {"EncodedColonAfterAt", "http://ad@min%3As3cret@host",     "http://ad@min%3A***@host"},
    {"EncodedColonSlash", "http://admin%3As3/cr@host/x",       "http://admin%3A***@host/x",   true},
    {"EncodedColonHash",  "http://admin%3as3#cr@host",         "http://admin%3a***@host",     true},
    // Slash counts and forms the HTTP client accepts or rejects alike.
    {"OneSlash",          "http:/admin:s3cret@host",           "http:/admin:***@host"},
    {"ThreeSlashes",      "http:///admin:s3cret@host",         "http:///admin:***@host"},
    {"NoSlash",           "http:admin:s3cret@host",            "http:***@host"},
    {"NoScheme",          "admin:s3cret@host:9095/x",          "admin:***@host:9095/x"},
    {"NoSchemeSlashes",   "//admin:s3cret@host",               "//admin:***@host"},
    {"UrlInQuery",        "admin:s3cret@host/x?next=http://y", "admin:***@host/x?next=http://y"},
    {"InAnOption",        "--bas-url=http://admin:s3cret@host", "--bas-url=http://admin:***@host"},
    // A scheme misspelt or missing before "//": the authority follows it.
    {"SchemeWithoutColon", "http//admin:s3cret@127.0.0.1:9095", "http//admin:***@127.0.0.1:9095"},
    {"EqualsBeforeSlashes", "=//admin:s3cret@127.0.0.1:9095",   "=//admin:***@127.0.0.1:9095"},
    {"SpaceBeforeSlashes", " //admin:s3cret@127.0.0.1:9095",    " //admin:***@127.0.0.1:9095"},
    {"LetterBeforeSlashes", "x//admin:s3cret@127.0.0.1:9095",   "x//admin:***@127.0.0.1:9095"},
    {"SchemeWithoutColonThreeSlashes", "https///admin:s3cret@h", "https///admin:***@h"},
    {"SchemeWithoutColonAtInUser", "http//ad@min:s3cret@h/x",   "http//ad@min:***@h/x"},
    {"SchemeWithBackslashes", "http:\\\\admin:s3cret@h",        "http:***@h"},
    {"DoubleSlashInPassword", "admin:s3/cr//et@host",           "admin:***@host",              true},
    // A '/', '?' or '#' in the password ends the authority early; the
    // password then runs to the text's last '@', whatever precedes the
    // '/', '?' or '#'.
    {"SlashAndHash",      "http://admin:a/b#c@host:9095",      "http://admin:***@host:9095",  true},
    {"Slash",             "http://admin:s3/cr@host/x",         "http://admin:***@host/x",     true},
    {"QuestionMark",      "http://admin:s3?cr@host",           "http://admin:***@host",       true},
    {"Hash",              "http://admin:s3#cr@host",           "http://admin:***@host",       true},
    {"SlashThenAt",       "https://admin:a/b@c@host",          "https://admin:***@host",      true},
    {"DigitsThenLetters", "http://admin:9x/s3cret@host",       "http://admin:***@host",       true},
    {"SlashFirst",        "http://admin:/s3cret@host:9095",    "http://admin:***@host:9095",  true},
    {"HashFirst",         "http://admin:#s3cret@host:9095",    "http://admin:***@host:9095",  true},
    {"QuestionMarkFirst", "http://admin:?s3cret@host",         "http://admin:***@host",       true},
    {"DigitsThenSlash",   "http://admin:2024/Spring@host",     "http://admin:***@host",       true},
    {"DigitsThenHash",    "http://admin:2024#Spring@host:1",   "http://admin:***@host:1",     true},
    {"AfterIpv6",         "http://[::1]:s3/cret@host",         "http://[::1]:***@host",       true},
    {"UnclosedIpv6",      "http://[admin:/s3cret@host",        "http://[admin:***@host",      true},
    {"NoSchemeSlash",     "admin:s3/cret@host:9095",           "admin:***@host:9095",         true},
    {"SchemeWithoutColonSlash", "http//admin:s3/cret@h:1",    "http//admin:***@h:1",         true},
    {"OptionQuestion",    "--bas-url=http://admin:s3?cret@host", "--bas-url=http://admin:***@host", true},
    // A base URL with an '@' in its path after a port has no use, and is
    // shown as if the port were a password's start.
    {"PortThenAtInPath",  "http://127.0.0.1:9095/a@b",         "http://127.0.0.1:***@b",      true},
    {"EmptyPortThenAt",   "http://host:/a@b",                  "http://host:***@b",           true},
    {"Ipv6PortThenAt",    "http://[::1]:9095/a:b@c",           "http://[::1]:***@c",          true},
};

const UrlCase kNoPasswords[] = {
    {"HostAndPort",       "http://127.0.0.1:9095",             "http://127.0.0.1:9095"},
    {"UserOnly",          "http://admin@host:9095/x",          "http://admin@host:9095/x"},
    {"ColonInPath",       "http://[::1]:9095/a:b",             "http://[::1]:9095/a:b"},
    {"AtInPath",          "http://host/a:b@c",                 "http://host/a:b@c"},
    {"AtInQuery",         "http://host?a:b@c",                 "http://host?a:b@c"},
    {"AtInFragment",      "http://host#a:b@c",                 "http://host#a:b@c"},
    {"Ipv6ThenAtInPath",  "http://[::1]/a@b",                  "http://[::1]/a@b"},
    {"HiddenThenAtInPath", "http://u:***@127.0.0.1:1/x@y",     "http://u:***@127.0.0.1:1/x@y"},
    {"PortNotANumber",    "http://host:abc/x",                 "http://host:abc/x"},
    {"NoSchemeHostPort",  "host:9095",                         "host:9095"},
    {"Empty",             "",                                  ""},
    {"SchemeOnly",        "http://",                           "http://"},
    {"AtOnly",            "@",                                 "@"},
    // A '%' that is not an encoded ':' starts nothing.
    {"EncodedOtherInUser", "http://ad%3Bmin%3@host",           "http://ad%3Bmin%3@host"},
    {"EncodedColonInPath", "http://admin@host/a%3Ab",          "http://admin@host/a%3Ab"},
    {"EncodedColonInHost", "http://ho%3Ast:9095/x",            "http://ho%3Ast:9095/x"},
    {"EncodedColonInIpv6", "http://[fe80::1%3A]/a@b",          "http://[fe80::1%3A]/a@b"},
    {"NotAscii",          "h\xc3\xa9:9095/\xf0\x9f\x98\x80",   "h\xc3\xa9:9095/\xf0\x9f\x98\x80"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Passwords, HidePassword, testing::ValuesIn(kPasswords),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(NoPassword, HidePassword, testing::ValuesIn(kNoPasswords),
                         [](const auto& info) { return std::string(info.param.name); });

struct CredentialsCase {
  const char* name;
  const char* url;
  bool carries;
};

void PrintTo(const CredentialsCase& c, std::ostream* os) {
  *os << c.name;
}

class CarriesCredentials : public testing::TestWithParam<CredentialsCase> {};

TEST_P(CarriesCredentials, WhenTheAuthorityHasUserinfo) {
  EXPECT_EQ(carries_credentials(GetParam().url), GetParam().carries);
}

// clang-format off
const CredentialsCase kCredentials[] = {
    {"Password",           "http://admin:s3cret@host",          true},
    {"UserOnly",           "http://admin@host:9095",            true},
    {"EmptyUserinfo",      "http://@host",                      true},
    {"EncodedColon",       "http://admin%3As3cret@host",        true},
    {"CutShortBySlash",    "http://admin:s3/cret@host",         true},
    {"CutShortAfterEncodedColon", "http://admin%3as3#cret@host", true},
    {"NoScheme",           "admin@host:9095",                   true},
    {"SchemeWithoutColon", "http//admin@127.0.0.1:9095",        true},
    {"OneSlash",           "http:/admin@host",                  true},
    {"Ipv6Host",           "http://admin@[::1]:9095",           true},
    {"HostAndPort",        "http://127.0.0.1:9095",             false},
    {"Ipv6",               "http://[::1]:9095/x",               false},
    {"AtInPath",           "http://host/a@b",                   false},
    {"AtInQuery",          "http://host?a@b",                   false},
    {"AtInFragment",       "http://host#a@b",                   false},
    {"EncodedAt",          "http://admin%40host:9095",          false},
    {"EncodedColonInPath", "http://host/a%3Ab@c",               false},
    {"Empty",              "",                                  false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Urls, CarriesCredentials, testing::ValuesIn(kCredentials),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
