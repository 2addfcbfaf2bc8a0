#pragma once

#include <string>

#include "probe/probe_facts.h"

namespace zun3 {

// A failed probe as it is found: its cause, decided there, and its one-line
// message, which travel together until the probe's facts take the cause.
struct ProbeFailure {
  ProbeCause cause = ProbeCause::other;
  std::string message;
};

}  // namespace zun3
