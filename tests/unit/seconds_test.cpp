#include "common/seconds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace zun3 {
namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

TEST(DurationOfSeconds, ConvertsWhatTheClockCanHold) {
  EXPECT_EQ(duration_of_seconds<nanoseconds>(1.5), nanoseconds(1'500'000'000));
  EXPECT_EQ(duration_of_seconds<nanoseconds>(9e9), nanoseconds(9'000'000'000'000'000'000));
}

TEST(DurationOfSeconds, NothingPositiveIsZero) {
  EXPECT_EQ(duration_of_seconds<nanoseconds>(0), nanoseconds(0));
  EXPECT_EQ(duration_of_seconds<nanoseconds>(-3), nanoseconds(0));
  EXPECT_EQ(duration_of_seconds<nanoseconds>(std::numeric_limits<double>::quiet_NaN()),
            nanoseconds(0));
}

TEST(DurationOfSeconds, TooLargeForTheClockIsNoBound) {
  for (double seconds : {9.3e9, 1e10, 1e300, 1e308, std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(duration_of_seconds<nanoseconds>(seconds)) << seconds;
  }
}

TEST(TimeAfter, SaturatesWhereTheSumWouldOverflow) {
  auto now = steady_clock::now();
  EXPECT_EQ(time_after<steady_clock>(now, 2), now + std::chrono::seconds(2));
  // Fits as a duration, but not added to a clock that has been running.
  EXPECT_FALSE(time_after<steady_clock>(steady_clock::time_point::max() - nanoseconds(5), 1));
  EXPECT_FALSE(time_after<steady_clock>(now, 1e10));
}

}  // namespace
}  // namespace zun3
