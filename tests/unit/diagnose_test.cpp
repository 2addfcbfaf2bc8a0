// Cases:
//   the run's deadline: none, one too far for the clock to reach (1e10 s,
//     +infinity, the largest double) and zero, against a loopback port that
//     refuses connections. Only a deadline the clock reaches cuts a probe; one
//     beyond it bounds nothing, as no deadline does.
#include "run/diagnose.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "support/loopback.h"

namespace zun3 {
namespace {

using e2e::RefusingPort;

struct DeadlineCase {
  const char* name;
  std::optional<double> deadline;
  bool cuts;  // every probe
};

const DeadlineCase kDeadlines[] = {
    {"NoDeadline", std::nullopt, false},
    {"TooFarForTheClock", 1e10, false},
    {"Infinite", std::numeric_limits<double>::infinity(), false},
    {"LargestDouble", std::numeric_limits<double>::max(), false},
    {"Zero", 0, true},
};

class RunDeadline : public testing::TestWithParam<DeadlineCase> {};

TEST_P(RunDeadline, CutsTheProbesOnlyWhenTheClockReachesIt) {
  RefusingPort port;
  Diagnosis d;
  diagnose(d, port.url(), 5, GetParam().deadline);
  EXPECT_EQ(d.deadline, GetParam().deadline);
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

}  // namespace
}  // namespace zun3
