/*
 * Checks how seconds held in a double become spans and time points of a clock, and how spans
 * become whole milliseconds. An empty result means no bound and a zero span means no wait, and the
 * cases keep the two apart: NaN gives zero, infinity gives no bound. The millisecond cases come
 * from a table and expect rounding up, held between zero and a given most.
 */
#include "common/seconds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

namespace zun3 {
namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

TEST(DurationOfSeconds, ConvertsWhatTheClockCanHold) {
  EXPECT_EQ(duration_of_seconds<nanoseconds>(1.5), nanoseconds(1'500'000'000));
  // 9e9 seconds are 9e18 nanoseconds, just under the signed 64-bit limit of about 9.22e18.
  EXPECT_EQ(duration_of_seconds<nanoseconds>(9e9), nanoseconds(9'000'000'000'000'000'000));
}

TEST(DurationOfSeconds, NothingPositiveIsZero) {
  EXPECT_EQ(duration_of_seconds<nanoseconds>(0), nanoseconds(0));
  EXPECT_EQ(duration_of_seconds<nanoseconds>(-3), nanoseconds(0));
  EXPECT_EQ(duration_of_seconds<nanoseconds>(std::numeric_limits<double>::quiet_NaN()),
            nanoseconds(0));
}

TEST(DurationOfSeconds, TooLargeForTheClockIsNoBound) {
  // The first value is 9.3e18 nanoseconds, already past that limit, where an unchecked conversion
  // to an integer would be undefined behaviour.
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

TEST(WaitBound, FromUnlimitedSecondsUpIsNoBound) {
  EXPECT_EQ(wait_bound<nanoseconds>(0.25), nanoseconds(250'000'000));
  // This puts the limit at 1e9 seconds; 9e9 below would still fit the clock, yet counts as no
  // bound here.
  EXPECT_EQ(wait_bound<nanoseconds>(kUnlimitedSeconds - 1), nanoseconds(999'999'999'000'000'000));
  for (double seconds : {kUnlimitedSeconds, 9e9, std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(wait_bound<nanoseconds>(seconds)) << seconds;
  }
  // Not a wait at all, rather than no bound.
  EXPECT_EQ(wait_bound<nanoseconds>(std::numeric_limits<double>::quiet_NaN()), nanoseconds(0));
}

struct MillisecondsCase {
  const char* name;
  nanoseconds span;
  long most;
  long count;
};

// One nanosecond has to give 1, since a poll told 0 returns at once. 999.5 ms rounds up to 1000
// and so meets the most. nanoseconds::max() is 9223372036854.77 ms, so a count ending in 855 needs
// rounding up without overflowing the nanoseconds.
const MillisecondsCase kMilliseconds[] = {
    {"Negative", nanoseconds(-5'000'000), 1000, 0},
    {"Zero", nanoseconds(0), 1000, 0},
    {"ANanosecondIsAWholeMillisecond", nanoseconds(1), 1000, 1},
    {"RoundedUp", nanoseconds(2'000'001), 1000, 3},
    {"Exact", nanoseconds(2'000'000), 1000, 2},
    {"AtMost", nanoseconds(1'000'000'000), 1000, 1000},
    {"JustBelowTheMost", nanoseconds(999'500'000), 1000, 1000},
    {"WhatTheClockHoldsWithinALong", nanoseconds::max(), std::numeric_limits<long>::max() - 100,
     9'223'372'036'855},
    {"WhatTheClockHoldsAboveTheMost", nanoseconds::max(), 1'000'000, 1'000'000},
};

class MillisecondsWithin : public testing::TestWithParam<MillisecondsCase> {};

TEST_P(MillisecondsWithin, RoundsUpAndSaturates) {
  EXPECT_EQ(milliseconds_within(GetParam().span, GetParam().most), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Spans, MillisecondsWithin, testing::ValuesIn(kMilliseconds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MillisecondsWithin, TakesThePollsCountType) {
  int wait = milliseconds_within(std::chrono::seconds(3), 1000);
  EXPECT_EQ(wait, 1000);
  EXPECT_EQ(milliseconds_within(std::chrono::hours(-1), 1000), 0);
}

}  // namespace
}  // namespace zun3
