/*
 * Keeps the first reason to stop: once it is set, later calls return true without comparing times
 * or replacing the file.
 */
#include "probe/tls/read_limit.h"

namespace zun3 {

bool ReadLimit::reached(const std::string& file, Clock::time_point now) {
  if (stop_ != Stop::none) {
    return true;
  }
  if (deadline_ && now >= *deadline_) {
    stop_ = Stop::deadline;
  } else if (wait_ends_ && now >= *wait_ends_) {
    stop_ = Stop::timeout;
  } else {
    return false;
  }
  file_ = file;
  return true;
}

}  // namespace zun3
