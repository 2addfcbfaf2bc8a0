#include "probe/url_origin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zun3 {
namespace {

struct OriginCase {
  const char* name;
  const char* a;
  const char* b;
  bool same;
};

// clang-format off
const OriginCase kOriginCases[] = {
    {"SameUrl",           "https://127.0.0.1:9095/status", "https://127.0.0.1:9095/status", true},
    {"OtherPath",         "https://127.0.0.1:9095/status", "https://127.0.0.1:9095/x?y",   true},
    {"UserInfoIgnored",   "https://u:p@127.0.0.1:9095/",   "https://127.0.0.1:9095/",      true},
    {"HostCase",          "https://Daemon.Example/",       "https://daemon.example/",      true},
    {"DefaultPort",       "https://daemon.example/",       "https://daemon.example:443/",  true},
    {"Ipv6",              "https://[::1]:9095/",           "https://[::1]:9095/health",    true},
    {"OtherPort",         "https://127.0.0.1:9095/",       "https://127.0.0.1:9096/",      false},
    {"OtherHost",         "https://127.0.0.1:9095/",       "https://localhost:9095/",      false},
    {"HttpDefaultPort",   "http://daemon.example/",        "https://daemon.example/",      false},
    {"NotAUrl",           "https://127.0.0.1:9095/",       "127.0.0.1:9095",               false},
};
// clang-format on

void PrintTo(const OriginCase& c, std::ostream* os) {
  *os << c.name;
}

class SameHostAndPort : public testing::TestWithParam<OriginCase> {};

TEST_P(SameHostAndPort, ComparesHostAndPortOnly) {
  const OriginCase& c = GetParam();
  EXPECT_EQ(same_host_and_port(c.a, c.b), c.same);
  EXPECT_EQ(same_host_and_port(c.b, c.a), c.same);
}

INSTANTIATE_TEST_SUITE_P(Urls, SameHostAndPort, testing::ValuesIn(kOriginCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
