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

// A wait of this many seconds or more (some 31 years) is no limit at all.
inline constexpr double kUnlimitedSeconds = 1e9;

// `seconds` as a bound on one wait: as duration_of_seconds, and absent from
// kUnlimitedSeconds up as well.
template <typename Duration>
std::optional<Duration> wait_bound(double seconds) {
  if (seconds >= kUnlimitedSeconds)
    return std::nullopt;
  return duration_of_seconds<Duration>(seconds);
}

// `span` in whole milliseconds, rounded up, as the count of type `Count` a
// poll or the HTTP client takes: 0 when it is not positive, `most` when it
// is more, never a count that wrapped.
template <typename Count, typename Rep, typename Period>
Count milliseconds_within(std::chrono::duration<Rep, Period> span, Count most) {
  using Milliseconds = std::chrono::duration<double, std::milli>;
  if (span <= span.zero())
    return 0;
  if (std::chrono::duration_cast<Milliseconds>(span).count() >= static_cast<double>(most))
    return most;
  return static_cast<Count>(std::chrono::ceil<std::chrono::milliseconds>(span).count());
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
