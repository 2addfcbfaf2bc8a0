#include "checks/verdict.h"

#include <algorithm>

namespace zun3 {

CheckStatus worst_status(const CheckList& checks) {
  CheckStatus worst = CheckStatus::pass;
  for (const Check& c : checks) {
    if (c.status == CheckStatus::fail) {
      return CheckStatus::fail;
    }
    if (c.status == CheckStatus::warn) {
      worst = CheckStatus::warn;
    }
  }
  return worst;
}

int doctor_exit_status(const CheckList& checks) {
  return worst_status(checks) == CheckStatus::fail ? 2 : 0;
}

int textfile_exit_status(const CheckList& checks) {
  return doctor_exit_status(checks);
}

bool daemon_reached(std::span<const Probe> probes) {
  return std::any_of(probes.begin(), probes.end(), [](const Probe& probe) {
    return probe.result.status.has_value() || probe.facts.connected;
  });
}

const Probe* cut_by_deadline(std::span<const Probe> probes) {
  for (const Probe& probe : probes) {
    if (probe.facts.cut_by_deadline) {
      return &probe;
    }
  }
  return nullptr;
}

}  // namespace zun3
