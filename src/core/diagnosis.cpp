/*
 * Answers questions about a finished run from the times and probe facts it recorded.
 */
#include "core/diagnosis.h"

#include <algorithm>

namespace zun3 {

double Diagnosis::started_unix() const {
  return std::chrono::duration<double>(started_at.time_since_epoch()).count();
}

double Diagnosis::finished_unix() const {
  // The end is derived, not read from the clock: a start of 100 and a `took` of 2.5 give 102.5.
  return started_unix() + took.count();
}

bool daemon_reached(const Diagnosis& run) {
  return std::any_of(run.probes.begin(), run.probes.end(), [](const Probe& probe) {
    return probe.result.status.has_value() || probe.facts.connected;
  });
}

const Probe* cut_by_deadline(const Diagnosis& run) {
  for (const Probe& probe : run.probes) {
    if (probe.facts.cut_by_deadline) {
      return &probe;
    }
  }
  return nullptr;
}

}  // namespace zun3
