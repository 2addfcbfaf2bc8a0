#pragma once

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace zun3 {

// A user's seconds as a count of `Duration`'s ticks, saturating: zero for a
// value that is not positive (NaN included), absent for one the count cannot
// hold (+infinity included), which every caller reads as no bound. A plain
// duration_cast of such a double is undefined behaviour, and in practice a
// bound in the past.
template <typename Duration>
std::optional<Duration> duration_of_seconds(double seconds) {
  using Rep = typename Duration::rep;
  static_assert(std::numeric_limits<Rep>::is_integer, "a clock's count of ticks");
  if (std::isnan(seconds) || seconds <= 0)
    return Duration::zero();
  double ticks = seconds * static_cast<double>(Duration::period::den) /
                 static_cast<double>(Duration::period::num);
  // The largest Rep as a double rounds up to a power of two the count
  // cannot hold, so "below it" is exactly "fits".
  if (!(ticks < static_cast<double>(std::numeric_limits<Rep>::max())))
    return std::nullopt;
  return Duration(static_cast<Rep>(ticks));
}

// The point `seconds` after `start` on `Clock`, saturating as
// duration_of_seconds does: absent when the clock cannot reach it.
template <typename Clock>
std::optional<typename Clock::time_point> time_after(typename Clock::time_point start,
                                                     double seconds) {
  using Duration = typename Clock::duration;
  std::optional<Duration> wait = duration_of_seconds<Duration>(seconds);
  if (!wait)
    return std::nullopt;
  if (*wait > Clock::time_point::max() - start)
    return std::nullopt;
  return start + *wait;
}

}  // namespace zun3
