#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "checks/check.h"
#include "probe/probe.h"
#include "probe/probe_facts.h"

namespace zun3 {

// Every decision of a run's state, for each program that reports one.

// FAIL when a check fails, else WARN when one warns, else PASS.
CheckStatus worst_status(const CheckList& checks);

// The doctor's exit status after a report: 2 when a check failed, else 0.
int doctor_exit_status(const CheckList& checks);

// The textfile writer's exit status after a written file: as the doctor's.
int textfile_exit_status(const CheckList& checks);

// The states of a monitoring plugin; the value is the plugin's exit status.
enum class PluginState { ok = 0, warning = 1, critical = 2, unknown = 3 };

// Days before the end of a certificate the daemon presents from which the
// plugin warns or is critical; absent: no such threshold.
struct CertificateThresholds {
  std::optional<double> warning_days;
  std::optional<double> critical_days;
};

// When the first certificate the daemon presented ends: the leaf's end, or
// an earlier one of its chain's. Unix seconds.
std::int64_t first_end(const CertificateFacts& certificate);

// Days from `now` (Unix seconds) to `unix_seconds`.
double days_until(std::int64_t unix_seconds, double now);

// The checks' part of the plugin's state: CRITICAL when a check fails, else
// WARNING when one warns, else OK.
PluginState checks_state(const CheckList& checks);

// The certificate's part, judged at `now` by the first certificate the
// daemon presented to end, the leaf or one of its chain: CRITICAL once it has
// ended, before the leaf's start, when verification found a certificate
// expired or not yet valid, or with fewer days left than the critical days;
// WARNING with fewer than the warning days; OK without a certificate. "Fewer
// than" is the performance data's range "DAYS:", which alerts below DAYS.
PluginState certificate_state(const CertificateFacts* certificate,
                              const CertificateThresholds& thresholds, double now);

// Seconds the whole check may take before the plugin warns or is critical;
// absent: no such threshold.
struct ResponseTimeThresholds {
  std::optional<double> warning_seconds;
  std::optional<double> critical_seconds;
};

// The time's part: CRITICAL when the check took longer than the critical
// seconds, else WARNING when longer than the warning seconds, as the range
// "SECONDS" (0 to SECONDS) of the performance data reads them.
PluginState response_time_state(double seconds, const ResponseTimeThresholds& thresholds);

// What the plugin judges a run by beside its checks.
struct PluginThresholds {
  ResponseTimeThresholds response_time;
  CertificateThresholds certificate;
  // The state when the run's deadline cut a probe.
  PluginState timeout_state = PluginState::critical;
};

// What one plugin run found, for plugin_state.
struct PluginRun {
  std::span<const Probe> probes;
  const CheckList& checks;
  const CertificateFacts* certificate;  // null over plain http
  double seconds;                       // what the whole check took
  double now;                           // Unix seconds at its end
};

// The plugin's state, which its line names and it exits with: the timeout
// state when the run's deadline cut a probe, whatever else was found; else
// the worst of the checks', the certificate's and the time's.
PluginState plugin_state(const PluginRun& run, const PluginThresholds& thresholds);

}  // namespace zun3
