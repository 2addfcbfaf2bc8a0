#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "checks/check.h"
#include "core/diagnosis.h"
#include "probe/probe_facts.h"

namespace zun3 {

// The plugin's state of a run, decided once, and each part of it with what
// made it, for the line to word.

// The states of a monitoring plugin; the value is the plugin's exit status.
enum class PluginState { ok = 0, warning = 1, critical = 2, unknown = 3 };

// "OK", "WARNING", "CRITICAL" or "UNKNOWN".
std::string_view plugin_state_word(PluginState state);

// Days before the end of a certificate the daemon presents from which the
// plugin warns or is critical; absent: no such threshold.
struct CertificateThresholds {
  std::optional<double> warning_days;
  std::optional<double> critical_days;
};

// Seconds the whole check may take before the plugin warns or is critical;
// absent: no such threshold.
struct ResponseTimeThresholds {
  std::optional<double> warning_seconds;
  std::optional<double> critical_seconds;
};

// What the plugin judges a run by beside its checks.
struct PluginThresholds {
  ResponseTimeThresholds response_time;
  CertificateThresholds certificate;
  // The state when the run's deadline cut a probe and none before it failed.
  PluginState timeout_state = PluginState::critical;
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

// The time's part: CRITICAL when the check took longer than the critical
// seconds, else WARNING when longer than the warning seconds, as the range
// "SECONDS" (0 to SECONDS) of the performance data reads them.
PluginState response_time_state(double seconds, const ResponseTimeThresholds& thresholds);

// The deadline's part: set when the run's deadline cut a probe. Its state is
// the one -t names, unless a probe that ended before the cut failed its
// endpoint check: a failure that had already happened is CRITICAL whatever
// -t names.
struct DeadlinePart {
  PluginState state = PluginState::ok;
  const Probe* cut = nullptr;  // the first probe it cut; null: none
  double bound = 0;            // the seconds the run was given
  // The endpoint checks that failed for probes that ended before the cut, in
  // their order.
  std::vector<const Check*> failed_before;
  PluginState timeout_state = PluginState::critical;  // the state -t names
};

// The checks' part, with their counts.
struct ChecksPart {
  PluginState state = PluginState::ok;
  // The checks in the worst check's state (FAIL for CRITICAL, WARN for
  // WARNING), in their order; empty when all pass.
  std::vector<const Check*> worst;
  // No probe reached the daemon: that is why they fail.
  bool unreachable = false;
  std::size_t passing = 0, warning = 0, failing = 0, total = 0;
};

// What made the certificate's state.
enum class CertificateFinding {
  none,                 // within its dates and the -C days, or no certificate
  ended,                // the first to end has ended: `date` is its end
  not_yet_started,      // the leaf starts at `date`
  chain_not_yet_valid,  // verification found one out of its dates that
  chain_expired,        //   the presented dates do not show
  ends_soon,            // fewer days left than the -C days: `date` is the end
};

// The certificate's part, over https.
struct CertificatePart {
  PluginState state = PluginState::ok;
  bool presented = false;  // the daemon presented a certificate
  CertificateFinding finding = CertificateFinding::none;
  bool chain_ends_first = false;  // the first to end is one of its chain's
  std::int64_t date = 0;          // Unix seconds, as the finding says
  double leaf_days = 0;           // days left of the daemon's own certificate
  double days_left = 0;           // of the first presented to end
};

// The time's part.
struct TimePart {
  PluginState state = PluginState::ok;
  double seconds = 0;          // what the whole check took, at most the -t bound
  std::optional<double> over;  // the -w or -c seconds it went over
};

// The plugin's judgement of a run: its state, which its line names and it
// exits with, and each part's. The state is the deadline's when it cut a
// probe, whatever else was found; else the worst of the checks', the
// certificate's and the time's. Points into the run it was made of.
struct PluginVerdict {
  PluginState state = PluginState::ok;
  DeadlinePart deadline;
  ChecksPart checks;
  CertificatePart certificate;
  TimePart time;
};

// The plugin's verdict on `run`, its certificate judged at the end of the
// run.
PluginVerdict plugin_state(const Diagnosis& run, const PluginThresholds& thresholds);

}  // namespace zun3
