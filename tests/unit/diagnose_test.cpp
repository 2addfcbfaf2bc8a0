// Cases:
//   the run's deadline: none, one too far for the clock to reach (1e10 s,
//     +infinity, the largest double) and zero, against a loopback port that
//     refuses connections. Only a deadline the clock reaches cuts a probe; one
//     beyond it bounds nothing, as no deadline does, and is recorded as none.
//   the base URL: its UTF-8 repaired and its trailing slashes gone, once, in
//     the run value and in every probe's request, with or without a password.
#include "run/diagnose.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "checks/check_table.h"
#include "support/loopback.h"

namespace zun3 {
namespace {

using e2e::RefusingPort;

struct DeadlineCase {
  const char* name;
  std::optional<double> deadline;
  std::optional<double> recorded;  // in the run value
  bool cuts;                       // every probe
};

const DeadlineCase kDeadlines[] = {
    {"NoDeadline", std::nullopt, std::nullopt, false},
    {"TooFarForTheClock", 1e10, std::nullopt, false},
    {"Infinite", std::numeric_limits<double>::infinity(), std::nullopt, false},
    {"LargestDouble", std::numeric_limits<double>::max(), std::nullopt, false},
    {"Zero", 0, 0, true},
    {"WithinReach", 30, 30, false},
};

class RunDeadline : public testing::TestWithParam<DeadlineCase> {};

TEST_P(RunDeadline, CutsTheProbesOnlyWhenTheClockReachesIt) {
  RefusingPort port;
  Diagnosis d;
  diagnose(d, {.base_url = port.url(), .deadline = GetParam().deadline});
  EXPECT_EQ(d.deadline, GetParam().recorded);
  for (const Probe& probe : d.probes) {
    SCOPED_TRACE(probe.endpoint);
    EXPECT_EQ(probe.facts.cut_by_deadline, GetParam().cuts);
    ASSERT_TRUE(probe.result.error);
    EXPECT_EQ(probe.result.error->starts_with("Deadline reached"), GetParam().cuts)
        << *probe.result.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Deadlines, RunDeadline, testing::ValuesIn(kDeadlines),
                         [](const auto& info) { return std::string(info.param.name); });

struct BaseUrlCase {
  const char* name;
  std::string after_port;  // appended to the refusing port's URL
  std::string base_url;    // appended to it in the run value
  std::string shown_url;   // appended to it as the outputs show it
};

const BaseUrlCase kBaseUrls[] = {
    {"AsGiven", "/zun3", "/zun3", "/zun3"},
    {"TrailingSlashes", "/zun3///", "/zun3", "/zun3"},
    {"OnlySlashes", "///", "", ""},
    {"InvalidUtf8", "/\xff\xfe", "/\xEF\xBF\xBD\xEF\xBF\xBD", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
    // A slash the repair leaves last is stripped as well.
    {"InvalidUtf8ThenSlash", "/a\xc3/", "/a\xEF\xBF\xBD", "/a\xEF\xBF\xBD"},
};

class RunBaseUrl : public testing::TestWithParam<BaseUrlCase> {};

TEST_P(RunBaseUrl, IsNormalisedOnce) {
  RefusingPort port;
  Diagnosis d;
  diagnose(d, {.base_url = port.url() + GetParam().after_port, .timeout = 5});
  EXPECT_EQ(d.base_url, port.url() + GetParam().base_url);
  EXPECT_EQ(d.shown_url, port.url() + GetParam().shown_url);
  for (const Probe& probe : d.probes) {
    SCOPED_TRACE(probe.endpoint);
    EXPECT_EQ(probe.facts.cause, ProbeCause::connect);
  }
}

TEST(RunBaseUrl, PasswordHiddenOnlyInTheShownUrl) {
  RefusingPort port;
  const std::string authority = "127.0.0.1:" + std::to_string(port.port());
  Diagnosis d;
  diagnose(d, {.base_url = "http://admin:s3cret@" + authority + "//"});
  EXPECT_EQ(d.base_url, "http://admin:s3cret@" + authority);
  EXPECT_EQ(d.shown_url, "http://admin:***@" + authority);
}

// Every endpoint probed once, in its table's order, and every check of the
// table appended, endpoint checks first, even when nothing answered.
TEST(RunTables, ProbesEveryEndpointAndAppendsEveryCheckInOrder) {
  RefusingPort port;
  Diagnosis d;
  diagnose(d, {.base_url = port.url(), .timeout = 5});
  ASSERT_EQ(d.probes.size(), kEndpointCount);
  for (size_t i = 0; i < kEndpointCount; ++i) {
    EXPECT_EQ(d.probes[i].endpoint, kEndpointTable[i].path);
    EXPECT_EQ(&d.probe(kEndpointTable[i].id), &d.probes[i]);
  }
  ASSERT_EQ(d.checks.size(), kCheckCount);
  for (size_t i = 0; i < kCheckCount; ++i) {
    EXPECT_EQ(d.checks[i].name, kCheckTable[i].name);
  }
  EXPECT_EQ(kCheckTable.front().name, "/status");
  EXPECT_EQ(kCheckTable.back().name, "secret_safe");
}

INSTANTIATE_TEST_SUITE_P(BaseUrls, RunBaseUrl, testing::ValuesIn(kBaseUrls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
