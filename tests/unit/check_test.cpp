// Cases: an endpoint's check line is what the report, the writer's series
// and the plugin's long output read for each probe:
//   an answered probe passes with its status code, whatever the code; a
//   failed one fails with "HTTP None" and its message, the whitespace ending
//   the message trimmed, and with "HTTP None" alone when the message is empty
#include "checks/check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zun3 {
namespace {

struct EndpointCase {
  const char* name;
  std::optional<int> status;
  std::optional<std::string> error;
  CheckStatus expected;
  std::string detail;
};

// clang-format off
const EndpointCase kEndpointCases[] = {
    {"AnsweredPassesWithItsCode", 200, {}, CheckStatus::pass, "HTTP 200"},
    {"AnyAnsweredCodePasses", 204, {}, CheckStatus::pass, "HTTP 204"},
    {"FailedFailsWithItsMessage", {}, "Timed out: no data for 1 seconds", CheckStatus::fail,
     "HTTP None Timed out: no data for 1 seconds"},
    {"TrailingWhitespaceTrimmed", {}, "connection reset \t\n", CheckStatus::fail,
     "HTTP None connection reset"},
    {"EmptyMessageLeavesHttpNone", {}, "", CheckStatus::fail, "HTTP None"},
};
// clang-format on

class EndpointCheck : public testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointCheck, NamesThePathWithTheOutcome) {
  FetchResult result;
  result.status = GetParam().status;
  result.error = GetParam().error;
  CheckList checks;
  add_check(checks, "config_present", CheckStatus::warn, "config_present=False");
  add_endpoint_check(checks, "/health", result);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[1].name, "/health");
  EXPECT_EQ(checks[1].status, GetParam().expected);
  EXPECT_EQ(checks[1].detail, GetParam().detail);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndpointCheck, testing::ValuesIn(kEndpointCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
