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

namespace {

// The first of `probes` the run's deadline cut, for plugin_state.
const Probe* cut_by_deadline(std::span<const Probe> probes) {
  for (const Probe& probe : probes) {
    if (probe.facts.cut_by_deadline) {
      return &probe;
    }
  }
  return nullptr;
}

}  // namespace

std::int64_t first_end(const CertificateFacts& certificate) {
  return std::min(certificate.not_after, certificate.chain_earliest_not_after);
}

double days_until(std::int64_t unix_seconds, double now) {
  return (static_cast<double>(unix_seconds) - now) / 86400;
}

PluginState checks_state(const CheckList& checks) {
  switch (worst_status(checks)) {
    case CheckStatus::fail: return PluginState::critical;
    case CheckStatus::warn: return PluginState::warning;
    case CheckStatus::pass: break;
  }
  return PluginState::ok;
}

PluginState certificate_state(const CertificateFacts* certificate,
                              const CertificateThresholds& thresholds, double now) {
  if (!certificate) {
    return PluginState::ok;
  }
  double days_left = days_until(first_end(*certificate), now);
  bool out_of_dates = days_left <= 0 || static_cast<double>(certificate->not_before) > now ||
                      certificate->verify == VerifyResult::expired ||
                      certificate->verify == VerifyResult::not_yet_valid;
  if (out_of_dates || (thresholds.critical_days && days_left < *thresholds.critical_days)) {
    return PluginState::critical;
  }
  if (thresholds.warning_days && days_left < *thresholds.warning_days) {
    return PluginState::warning;
  }
  return PluginState::ok;
}

PluginState response_time_state(double seconds, const ResponseTimeThresholds& thresholds) {
  if (thresholds.critical_seconds && seconds > *thresholds.critical_seconds) {
    return PluginState::critical;
  }
  if (thresholds.warning_seconds && seconds > *thresholds.warning_seconds) {
    return PluginState::warning;
  }
  return PluginState::ok;
}

PluginState plugin_state(const PluginRun& run, const PluginThresholds& thresholds) {
  if (cut_by_deadline(run.probes)) {
    return thresholds.timeout_state;
  }
  return std::max({checks_state(run.checks),
                   certificate_state(run.certificate, thresholds.certificate, run.now),
                   response_time_state(run.seconds, thresholds.response_time)});
}

}  // namespace zun3
