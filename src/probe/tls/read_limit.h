#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zun3 {

// When the reading of trust files must stop during a probe: at the run's
// deadline or at the end of the probe's wait, whichever comes first. Once
// reading has stopped, the limit says which of the two stopped it and in
// which file, and every later read stops at once.
class ReadLimit {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Stop { none, deadline, timeout };

  // No bound: reading never stops.
  ReadLimit() = default;
  ReadLimit(std::optional<Clock::time_point> deadline, std::optional<Clock::time_point> wait_ends)
      : deadline_(deadline), wait_ends_(wait_ends) {}

  // Whether the reading of `file` (in words: "the trust bundle PATH") must
  // stop at `now`. The first time it must, records why (the deadline when
  // both have passed) and `file`.
  bool reached(const std::string& file, Clock::time_point now = Clock::now());

  Stop stop() const { return stop_; }
  // The file whose reading was stopped, in the words reached() was given;
  // empty while none was.
  const std::string& file() const { return file_; }

 private:
  std::optional<Clock::time_point> deadline_;
  std::optional<Clock::time_point> wait_ends_;
  Stop stop_ = Stop::none;
  std::string file_;
};

}  // namespace zun3
