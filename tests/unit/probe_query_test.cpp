// Cases:
//   parse_probe_query accepts: a target plain or percent-encoded, with a
//     module and debug in any order, empty parts skipped, a percent sign kept
//     in the URL as encoded twice, a target of exactly the longest size
//   refuses, each with its one line: no target or an empty one, a repeated
//     target, module or debug, targets past the longest size (64 KiB too),
//     broken percent-encoding, NUL and control characters, non-ASCII, other
//     schemes, credentials in every spelling (never quoting the password), a
//     query or fragment, URLs that do not parse or name no host, bad module
//     names and debug values, unknown parameters (named only when plain)
#include "exporter/probe_query.h"

#include <gtest/gtest.h>

#include <string>

namespace zun3 {
namespace {

using namespace std::string_literals;

// A target of `size` bytes: "http://h/" and a path of 'a's.
std::string target_of_size(size_t size) {
  std::string target = "http://h/";
  return target + std::string(size - target.size(), 'a');
}

std::string repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

struct AcceptedCase {
  const char* name;
  std::string query;
  std::string target;
  std::optional<std::string> module;
  bool debug;
};

const AcceptedCase kAccepted[] = {
    {"Plain", "target=http://127.0.0.1:9095", "http://127.0.0.1:9095", std::nullopt, false},
    {"Encoded", "target=http%3A%2F%2F127.0.0.1%3A9095%2F", "http://127.0.0.1:9095/", std::nullopt,
     false},
    {"ModuleAndDebug", "target=https://a.zun3.internal/zun3&module=fleet&debug=true",
     "https://a.zun3.internal/zun3", "fleet", true},
    {"ModuleFirst", "module=fleet.v2&target=http://h:9095", "http://h:9095", "fleet.v2", false},
    {"DebugFalse", "debug=false&target=http://h:9095", "http://h:9095", std::nullopt, false},
    {"EmptyPartsSkipped", "&&target=http://h:9095&", "http://h:9095", std::nullopt, false},
    {"EncodedName", "%74arget=http://h:9095", "http://h:9095", std::nullopt, false},
    {"PercentKeptInUrl", "target=http://h/a%2520b", "http://h/a%20b", std::nullopt, false},
    {"AtInPath", "target=http://h/%40x", "http://h/@x", std::nullopt, false},
    {"UpperCaseScheme", "target=HTTPS://h/", "HTTPS://h/", std::nullopt, false},
    {"Ipv6", "target=http://[::1]:9095", "http://[::1]:9095", std::nullopt, false},
    {"LongestTargetEncoded", "target=http://h/" + repeated("%41", kMaxTargetBytes - 9),
     "http://h/" + std::string(kMaxTargetBytes - 9, 'A'), std::nullopt, false},
    {"LongestTarget", "target=" + target_of_size(kMaxTargetBytes), target_of_size(kMaxTargetBytes),
     std::nullopt, false},
};

class ProbeQueryAccepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(ProbeQueryAccepted, ReadsTargetModuleAndDebug) {
  const AcceptedCase& c = GetParam();
  Result<ProbeQuery> query = parse_probe_query(c.query);
  ASSERT_TRUE(query) << query.error();
  EXPECT_EQ(query->target, c.target);
  EXPECT_EQ(query->module, c.module);
  EXPECT_EQ(query->debug, c.debug);
}

INSTANTIATE_TEST_SUITE_P(Queries, ProbeQueryAccepted, testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string query;
  std::string message;
};

const std::string kTooLong = "the target is longer than 4096 bytes";
const std::string kBadEncoding = "the target has an invalid percent-encoding";
const std::string kControl = "the target has a NUL or control character";
const std::string kScheme = "the target's scheme must be http or https";
const std::string kCredentials = "the target carries credentials";
const std::string kQueryOrFragment =
    "the target has a query or a fragment: the endpoint paths cannot follow it";
const std::string kModule =
    "the module parameter must be a name of 1 to 64 letters, digits, '_', '-' and '.'";
const std::string kDebug = "the debug parameter must be true or false";
const std::string kUnknown = "unknown parameter (known: target, module, debug)";

const RefusedCase kRefused[] = {
    {"Nothing", "", "missing target parameter"},
    {"OnlyModule", "module=fleet", "missing target parameter"},
    {"TargetEmpty", "target=&module=fleet", "the target parameter is empty"},
    {"TargetWithoutValue", "target", "the target parameter is empty"},
    {"TargetRepeated", "target=http://a/&target=http://b/", "repeated target parameter"},
    {"TargetRepeatedEmpty", "target=http://a/&target=", "repeated target parameter"},
    {"ModuleRepeated", "target=http://a/&module=x&module=x", "repeated module parameter"},
    {"DebugRepeated", "debug=true&target=http://a/&debug=true", "repeated debug parameter"},
    {"OneByteTooLong", "target=" + target_of_size(kMaxTargetBytes + 1), kTooLong},
    {"SixtyFourKibibytes", "target=" + target_of_size(65536), kTooLong},
    {"SixtyFourKibibytesEncoded", "target=http://h/" + repeated("%41", 21840), kTooLong},
    {"EncodingNotHex", "target=http://h/%zz", kBadEncoding},
    {"EncodingCut", "target=http://h/%4", kBadEncoding},
    {"EncodingLonePercent", "target=http://h/%", kBadEncoding},
    {"EncodedNul", "target=http://h/%00", kControl},
    {"RawNul", "target=http://h/\0x"s, kControl},
    {"EncodedLineFeed", "target=http://h/%0a", kControl},
    {"EncodedEscape", "target=http://h/%1b[2J", kControl},
    {"Delete", "target=http://h/%7F", kControl},
    {"NonAscii", "target=http://h/%C3%A9",
     "the target has a character outside ASCII: percent-encode it"},
    {"Ftp", "target=ftp://h/", kScheme},
    {"File", "target=file:///etc/passwd", kScheme},
    {"Script", "target=javascript:alert(1)", kScheme},
    {"NoScheme", "target=h:9095", kScheme},
    {"SchemeRelative", "target=//h:9095/", kScheme},
    {"UserAndPassword", "target=http://u:s3cret@h/", kCredentials},
    {"UserOnly", "target=http://u@h/", kCredentials},
    {"EmptyUserinfo", "target=http://@h/", kCredentials},
    {"UserWithoutHost", "target=http://u@/", kCredentials},
    {"EncodedInQuery", "target=http%3A%2F%2Fu%3As3cret%40h%2F", kCredentials},
    {"EncodedColonAndAt", "target=http://u%3As3cret%40h/", kCredentials},
    {"EncodedAtInPassword", "target=http://u:s3cret%2540h@h2/", kCredentials},
    {"EncodedAtInHost", "target=http://h%40evil/", kCredentials},
    {"PasswordCutShort", "target=http://u:s3/cret@h/", kCredentials},
    {"PasswordWithQueryMark", "target=http://u:s3cret%3F@h/", kCredentials},
    {"EncodedQuery", "target=http://h/%3Fx=1", kQueryOrFragment},
    {"EncodedFragment", "target=http://h/%23top", kQueryOrFragment},
    {"EmptyQuery", "target=http://h/%3F", kQueryOrFragment},
    {"BadPort", "target=http://h:99999/",
     "the target is not a URL: Port number was not a decimal number between 0 and 65535"},
    {"Space", "target=http://a+b/", "the target is not a URL: Bad hostname"},
    {"NoHost", "target=http:///status", "the target is not a base URL the probes can send"},
    {"OneSlash", "target=http:/h/", "the target is not a base URL the probes can send"},
    {"ModuleEmpty", "target=http://h/&module=", kModule},
    {"ModuleWithSlash", "target=http://h/&module=a/b", kModule},
    {"ModuleWithSpace", "target=http://h/&module=a+b", kModule},
    {"ModuleBadEncoding", "target=http://h/&module=a%zz", kModule},
    {"ModuleTooLong", "target=http://h/&module=" + std::string(65, 'm'), kModule},
    {"DebugOne", "target=http://h/&debug=1", kDebug},
    {"DebugWithoutValue", "target=http://h/&debug", kDebug},
    {"DebugCapitalised", "target=http://h/&debug=True", kDebug},
    {"UnknownPlain", "target=http://h/&timeout=3",
     "unknown parameter 'timeout' (known: target, module, debug)"},
    {"UnknownNameCased", "Target=http://h/",
     "unknown parameter 'Target' (known: target, module, debug)"},
    {"UnknownUrlAsName", "http://u:s3cret@h/", kUnknown},
    {"UnknownLongName", std::string(100, 'x') + "=1&target=http://h/", kUnknown},
    {"UnknownNameBadEncoding", "%zz=1&target=http://h/", kUnknown},
};

class ProbeQueryRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(ProbeQueryRefused, SaysWhyOnOneLineWithoutThePassword) {
  Result<ProbeQuery> query = parse_probe_query(GetParam().query);
  ASSERT_FALSE(query) << query->target;
  EXPECT_EQ(query.error(), GetParam().message);
  EXPECT_EQ(query.error().find("s3"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Queries, ProbeQueryRefused, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
