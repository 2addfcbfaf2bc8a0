// Cases:
//   refusal, against a wildcard, an IPv4, an IPv6 and a path prefix: the
//     targets they cover accepted however spelt (case, final dot, default
//     port, encoded letters, dot segments resolved, the same address in
//     other spellings); the bypass spellings refused, each with its reason:
//     other numeric spellings of loopback, mapped IPv6, userinfo tricks,
//     a match mid-label or mid-segment, percent-encoded hosts and paths,
//     encoded dot segments and slashes, zone ids, other schemes and ports
//   a refusal names the prefixes it failed, at most three and a count
//   URL prefixes refused, naming the entry without its password
//   allows_address, has_urls, has_networks: no list allows all, an empty
//     list nothing
#include "exporter/target_rules.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <string>

namespace zun3 {
namespace {

const std::vector<std::string> kPrefixes = {
    "https://*.zun3.internal/",
    "http://10.0.0.5:9095/",
    "https://zun3.internal/zun3/",
    "http://[fd00::5]:9095",
};

const std::string kUnderNone =
    "the target is under none of targets.urls: https://*.zun3.internal/, "
    "http://10.0.0.5:9095/, https://zun3.internal/zun3/ and 1 more";
const std::string kTwoWays =
    "the target has a path segment that could be read two ways: '.', '..', an encoded '/' or "
    "'\\', a control character or a broken percent-encoding";
const std::string kBadHost = "the target has a host that is neither an ASCII name nor an address";
const std::string kCredentials = "the target carries credentials";

struct TargetCase {
  const char* name;
  std::string target;
  std::string refusal;  // empty: allowed
};

const TargetCase kTargetCases[] = {
    // Covered, however spelt.
    {"WildcardOneLabel", "https://a.zun3.internal", ""},
    {"WildcardTwoLabels", "https://a.b.zun3.internal/", ""},
    {"WildcardAnyPath", "https://a.zun3.internal/x/y", ""},
    {"MixedCase", "HTTPS://A.ZUN3.Internal/", ""},
    {"FinalDot", "https://a.zun3.internal./", ""},
    {"DefaultPortWritten", "https://a.zun3.internal:443/", ""},
    {"EncodedLetterInHost", "https://%61.zun3.internal/", ""},
    {"DotSegmentsResolved", "https://zun3.internal/x/../zun3/./a", ""},
    {"Ipv4Exact", "http://10.0.0.5:9095", ""},
    {"Ipv4TrailingSlashes", "http://10.0.0.5:9095//", ""},
    {"Ipv4SameAddressInHex", "http://0x0a000005:9095/", ""},
    {"Ipv4SameAddressMapped", "http://[::ffff:10.0.0.5]:9095/", ""},
    {"Ipv6Exact", "http://[fd00::5]:9095/", ""},
    {"Ipv6SpeltLong", "http://[FD00:0:0:0::5]:9095", ""},
    {"PathExact", "https://zun3.internal/zun3", ""},
    {"PathWithSlash", "https://zun3.internal/zun3/", ""},
    {"PathBelow", "https://zun3.internal/zun3/a/b", ""},
    {"PathEncodedLetter", "https://zun3.internal/%7Aun3/", ""},
    // Loopback in every spelling, against prefixes that do not name it.
    {"LoopbackHex", "http://0x7f000001:9095/", kUnderNone},
    {"LoopbackDecimal", "http://2130706433:9095/", kUnderNone},
    {"LoopbackShort", "http://127.1:9095/", kUnderNone},
    {"LoopbackOctal", "http://0177.0.0.1:9095/", kUnderNone},
    {"LoopbackMapped", "http://[::ffff:127.0.0.1]:9095/", kUnderNone},
    {"LoopbackMappedHex", "http://[::ffff:7f00:1]:9095/", kUnderNone},
    {"LoopbackIpv6", "http://[::1]:9095/", kUnderNone},
    {"Localhost", "http://localhost:9095/", kUnderNone},
    {"LoopbackFinalDot", "http://127.0.0.1.:9095/", kUnderNone},
    // Userinfo tricks.
    {"AllowedHostAsUser", "https://a.zun3.internal@evil.example/", kCredentials},
    {"AllowedAddressAsUserAndPassword", "http://10.0.0.5:9095@evil:9095/", kCredentials},
    {"EncodedAtInUser", "https://a.zun3.internal%40evil@evil/", kCredentials},
    {"PasswordCutShort", "http://u:p/x@a.zun3.internal/", kCredentials},
    {"EmptyUserinfo", "https://@a.zun3.internal/", kCredentials},
    // Matches mid-label or mid-segment.
    {"DomainAsLabelPrefix", "https://a.zun3.internal.evil/", kUnderNone},
    {"DomainWithoutItsDot", "https://evilzun3.internal/", kUnderNone},
    {"BareWildcardDomain", "https://zun3.internal/", kUnderNone},
    {"EncodedDotInHost", "https://a.zun3.internal%2Eevil/", kUnderNone},
    {"EncodedDomainAsLabelPrefix", "https://%7Aun3.internal.evil/zun3/", kUnderNone},
    {"PathPrefixMidSegment", "https://zun3.internal/zun3x", kUnderNone},
    {"PathUpAndOut", "https://zun3.internal/zun3/../admin", kUnderNone},
    // Paths and hosts that could be read two ways.
    {"EncodedDotDot", "https://zun3.internal/zun3/%2e%2e/admin", kTwoWays},
    {"EncodedDot", "https://zun3.internal/zun3/%2E/a", kTwoWays},
    {"EncodedSlash", "https://zun3.internal/zun3%2Fadmin", kTwoWays},
    {"EncodedBackslash", "https://zun3.internal/zun3/%5C..%5Cadmin", kTwoWays},
    {"Backslashes", "https://zun3.internal/zun3\\..\\admin", kTwoWays},
    {"EncodedNul", "https://zun3.internal/zun3/a%00", kTwoWays},
    {"BrokenEncoding", "https://zun3.internal/zun3/%zz", kTwoWays},
    {"NonAsciiHost", "https://z\xC3\xBCn3.zun3.internal/", kBadHost},
    {"NumericLastLabel", "https://a.zun3.internal.1/", kBadHost},
    {"ZoneId", "http://[fd00::5%25eth0]:9095/", "the target has a zone id in its host"},
    {"Query", "https://a.zun3.internal/?x=1", "the target has a query or a fragment"},
    {"Fragment", "https://a.zun3.internal/#x", "the target has a query or a fragment"},
    // Scheme and port.
    {"OtherScheme", "http://a.zun3.internal/", kUnderNone},
    {"OtherPort", "https://a.zun3.internal:8443/", kUnderNone},
    {"DefaultPortOfPrefixWithPort", "http://10.0.0.5/", kUnderNone},
    {"Ftp", "ftp://a.zun3.internal/", "the target has a scheme other than http and https"},
    {"NoSlashes", "https:a.zun3.internal",
     "the target is not a URL: expected http:// or https:// and a host"},
    {"NotAUrl", "https://a.zun3.internal:44x/",
     "the target is not a URL: Port number was not a decimal number between 0 and 65535"},
};

class TargetRefusal : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetRefusal, AllowsWhatThePrefixesCoverAndNothingElse) {
  Result<TargetRules> rules = TargetRules::parse(kPrefixes, std::nullopt);
  ASSERT_TRUE(rules) << rules.error();
  std::optional<std::string> refusal = rules->refusal(GetParam().target);
  if (GetParam().refusal.empty()) {
    EXPECT_EQ(refusal, std::nullopt) << *refusal;
  } else {
    EXPECT_EQ(refusal, GetParam().refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetRefusal, testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TargetRules, RefusalNamesEveryPrefixOfAShortList) {
  Result<TargetRules> rules = TargetRules::parse({{"http://10.0.0.5:9095/"}}, std::nullopt);
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_EQ(rules->refusal("http://10.0.0.6:9095/"),
            "the target is under none of targets.urls: http://10.0.0.5:9095/");
}

TEST(TargetRules, EmptyUrlsListAllowsNoTarget) {
  Result<TargetRules> rules = TargetRules::parse(std::vector<std::string>{}, std::nullopt);
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_TRUE(rules->has_urls());
  EXPECT_EQ(rules->refusal("http://10.0.0.5:9095/"),
            "the target is refused: targets.urls is empty");
}

TEST(TargetRules, NoUrlsListAllowsAnyTarget) {
  Result<TargetRules> rules = TargetRules::parse(std::nullopt, {{"10.0.0.0/8"}});
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_FALSE(rules->has_urls());
  EXPECT_TRUE(rules->has_networks());
  EXPECT_EQ(rules->refusal("http://evil.example:9095/"), std::nullopt);
}

sockaddr_in ipv4(const char* text) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, text, &address.sin_addr);
  return address;
}

TEST(TargetRules, AllowsAddressesInsideTheNetworksOnly) {
  Result<TargetRules> rules = TargetRules::parse(std::nullopt, {{"10.0.0.0/8"}});
  ASSERT_TRUE(rules) << rules.error();
  sockaddr_in inside = ipv4("10.0.0.5");
  sockaddr_in outside = ipv4("169.254.169.254");
  EXPECT_TRUE(rules->allows_address(reinterpret_cast<sockaddr*>(&inside), sizeof inside));
  EXPECT_FALSE(rules->allows_address(reinterpret_cast<sockaddr*>(&outside), sizeof outside));
}

TEST(TargetRules, WithoutNetworksAllowsEveryAddressAndWithAnEmptyListNone) {
  sockaddr_in address = ipv4("169.254.169.254");
  Result<TargetRules> none = TargetRules::parse(std::nullopt, std::nullopt);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_urls());
  EXPECT_FALSE(none->has_networks());
  EXPECT_TRUE(none->allows_address(reinterpret_cast<sockaddr*>(&address), sizeof address));
  Result<TargetRules> empty = TargetRules::parse(std::nullopt, std::vector<std::string>{});
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->has_networks());
  EXPECT_FALSE(empty->allows_address(reinterpret_cast<sockaddr*>(&address), sizeof address));
}

struct PrefixCase {
  const char* name;
  std::string prefix;
  std::string message;
};

const PrefixCase kPrefixCases[] = {
    {"Credentials", "https://user:s3cret@zun3.internal/",
     "URL prefix 'https://user:***@zun3.internal/' carries credentials"},
    {"UserOnly", "https://user@zun3.internal/",
     "URL prefix 'https://user@zun3.internal/' carries credentials"},
    {"Query", "https://*.zun3.internal/?x",
     "URL prefix 'https://*.zun3.internal/?x' has a query or a fragment"},
    {"WildcardMidHost", "https://a.*.zun3.internal/",
     "URL prefix 'https://a.*.zun3.internal/' is not a URL: Bad hostname"},
    {"WildcardInLabel", "https://*zun3.internal/",
     "URL prefix 'https://*zun3.internal/' is not a URL: Bad hostname"},
    {"WildcardAlone", "https://*./",
     "URL prefix 'https://*./' has a wildcard over something other than a domain name"},
    {"WildcardOverAddress", "https://*.0.0.1/",
     "URL prefix 'https://*.0.0.1/' has a host that is neither an ASCII name nor an address"},
    {"OtherScheme", "ftp://zun3.internal/",
     "URL prefix 'ftp://zun3.internal/' has a scheme other than http and https"},
    {"NoScheme", "zun3.internal",
     "URL prefix 'zun3.internal' is not a URL: expected http:// or https:// and a host"},
    {"EncodedDotDot", "https://zun3.internal/%2e%2e/",
     "URL prefix 'https://zun3.internal/%2e%2e/' has a path segment that could be read two "
     "ways"},
};

class PrefixParse : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixParse, RefusesNamingThePrefix) {
  Result<TargetRules> rules =
      TargetRules::parse({{"https://zun3.internal/", GetParam().prefix}}, std::nullopt);
  ASSERT_FALSE(rules);
  EXPECT_TRUE(rules.error().starts_with(GetParam().message)) << rules.error();
  EXPECT_EQ(rules.error().find("s3cret"), std::string::npos) << rules.error();
}

INSTANTIATE_TEST_SUITE_P(Prefixes, PrefixParse, testing::ValuesIn(kPrefixCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TargetRules, RefusesABadNetworkNamingIt) {
  Result<TargetRules> rules = TargetRules::parse(std::nullopt, {{"10.0.0.0/8", "10.0.0.1/8"}});
  ASSERT_FALSE(rules);
  EXPECT_TRUE(rules.error().starts_with("network '10.0.0.1/8': ")) << rules.error();
}

}  // namespace
}  // namespace zun3
