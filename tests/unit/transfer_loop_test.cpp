// Cases: the HTTP client's bound on a connection attempt is the timeout, or
// just past what is left of the deadline when that is less, and never 0,
// which the client reads as its default of minutes:
//   the timeout alone, in whole milliseconds rounded up; a deadline farther
//   or nearer than the timeout, as near as it, or already past; no limit but
//   a deadline; neither
#include "probe/transfer_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

namespace zun3 {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const steady_clock::time_point kNow{std::chrono::seconds(1000)};

struct BoundCase {
  const char* name;
  double timeout;
  std::optional<milliseconds> deadline_in;  // from now; negative: past
  long bound_ms;
};

const BoundCase kBoundCases[] = {
    {"TimeoutAlone", 2, std::nullopt, 2000},
    {"FractionRoundedUp", 1.2341, std::nullopt, 1235},
    {"TimeoutUnderAMillisecondIsOne", 0.0004, std::nullopt, 1},
    {"DeadlineFartherThanTheTimeout", 2, milliseconds(10'000), 2000},
    {"DeadlineNearerThanTheTimeout", 5, milliseconds(1500), 1600},
    // The plugin's -t is both: the deadline must cut the attempt first.
    {"DeadlineAsNearAsTheTimeout", 2, milliseconds(2000), 2100},
    {"DeadlineJustNearerThanTheTimeout", 2, milliseconds(1999), 2099},
    {"TimeoutJustNearerThanTheDeadline", 2, milliseconds(2001), 2000},
    {"DeadlinePast", 5, milliseconds(-2000), 100},
    {"NoLimitButADeadline", 1e9, milliseconds(3000), 3100},
    {"InfiniteTimeoutButADeadline", std::numeric_limits<double>::infinity(), milliseconds(3000),
     3100},
    {"NoLimitAndNoDeadline", 1e9, std::nullopt, 0},
};

class ConnectBound : public testing::TestWithParam<BoundCase> {};

TEST_P(ConnectBound, IsTheLesserOfTheTimeoutAndTheDeadline) {
  const BoundCase& c = GetParam();
  std::optional<steady_clock::time_point> deadline;
  if (c.deadline_in) {
    deadline = kNow + *c.deadline_in;
  }
  EXPECT_EQ(connect_bound_ms(c.timeout, deadline, kNow), c.bound_ms);
}

INSTANTIATE_TEST_SUITE_P(Bounds, ConnectBound, testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
