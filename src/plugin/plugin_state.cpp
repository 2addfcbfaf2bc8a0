/*
 * Turns a finished run into the plugin's verdict. plugin_state builds four parts, for the
 * deadline, the checks, the certificate and the time; the last three get their state from the
 * public functions below and add the details that explain it. A cut by the deadline overrides
 * those three, otherwise the worst of them wins. The cut probe and the collected checks are kept
 * as pointers into the run, so the run must outlive the verdict.
 */
#include "plugin/plugin_state.h"

#include <algorithm>
#include <optional>

#include "checks/verdict.h"

namespace zun3 {
namespace {

DeadlinePart deadline_part(const Diagnosis& run, const PluginThresholds& thresholds) {
  DeadlinePart part;
  part.cut = cut_by_deadline(run);
  if (!part.cut) {
    return part;
  }
  part.bound = run.deadline.value_or(0);
  part.timeout_state = thresholds.timeout_state;
  // Walks by pointer up to the cut probe, so part.cut has to point into run.probes or the loop
  // would not stop there. With probes A, B and C and the cut at B, only failed checks named after
  // A's endpoint are collected; checks of other names do not count here.
  for (const Probe* probe = run.probes.data(); probe != part.cut; ++probe) {
    for (const Check& check : run.checks) {
      if (check.name == probe->endpoint && check.status == CheckStatus::fail) {
        part.failed_before.push_back(&check);
      }
    }
  }
  part.state = part.failed_before.empty() ? thresholds.timeout_state : PluginState::critical;
  return part;
}

ChecksPart checks_part(const Diagnosis& run) {
  ChecksPart part;
  part.state = checks_state(run.checks);
  part.unreachable = !daemon_reached(run);
  // For OK this also yields warn; the part.state test in the loop keeps worst empty then.
  CheckStatus worst = part.state == PluginState::critical ? CheckStatus::fail : CheckStatus::warn;
  for (const Check& check : run.checks) {
    switch (check.status) {
      case CheckStatus::pass: ++part.passing; break;
      case CheckStatus::warn: ++part.warning; break;
      case CheckStatus::fail: ++part.failing; break;
    }
    if (part.state != PluginState::ok && check.status == worst) {
      part.worst.push_back(&check);
    }
  }
  part.total = run.checks.size();
  return part;
}

CertificatePart certificate_part(const CertificateFacts* certificate,
                                 const CertificateThresholds& thresholds, double now) {
  CertificatePart part;
  if (!certificate) {
    return part;
  }
  part.presented = true;
  part.state = certificate_state(certificate, thresholds, now);
  std::int64_t end = first_end(*certificate);
  // Strictly earlier: on a tie the leaf counts as the first to end.
  part.chain_ends_first = end < certificate->not_after;
  part.leaf_days = days_until(certificate->not_after, now);
  part.days_left = days_until(end, now);
  // The first four branches repeat the out-of-dates conditions of certificate_state, so a state
  // other than OK that reaches the last branch comes from the day thresholds alone. Keep the two
  // in step. An end equal to now gives 0 days and counts as ended; the two verify findings leave
  // date at 0.
  if (part.days_left <= 0) {
    part.finding = CertificateFinding::ended;
    part.date = end;
  } else if (static_cast<double>(certificate->not_before) > now) {
    part.finding = CertificateFinding::not_yet_started;
    part.date = certificate->not_before;
  } else if (certificate->verify == VerifyResult::not_yet_valid) {
    // Verification saw what the presented dates do not show: a certificate
    // it found elsewhere, a trust anchor, is out of its dates.
    part.finding = CertificateFinding::chain_not_yet_valid;
  } else if (certificate->verify == VerifyResult::expired) {
    part.finding = CertificateFinding::chain_expired;
  } else if (part.state != PluginState::ok) {
    part.finding = CertificateFinding::ends_soon;
    part.date = end;
  }
  return part;
}

TimePart time_part(double seconds, std::optional<double> bound,
                   const ResponseTimeThresholds& thresholds) {
  TimePart part;
  // The run ends a moment after a bound that cut it; the bound is the most
  // the check can take, the time's maximum in the performance data.
  part.seconds = bound ? std::min(seconds, *bound) : seconds;
  // Judged on the capped time: with a bound of 10 and a run of 10.02 seconds, part.seconds is 10
  // and a critical threshold of 10 is not exceeded.
  part.state = response_time_state(part.seconds, thresholds);
  if (part.state == PluginState::critical) {
    part.over = thresholds.critical_seconds;
  } else if (part.state == PluginState::warning) {
    part.over = thresholds.warning_seconds;
  }
  return part;
}

}  // namespace

std::string_view plugin_state_word(PluginState state) {
  switch (state) {
    case PluginState::ok: return "OK";
    case PluginState::warning: return "WARNING";
    case PluginState::critical: return "CRITICAL";
    case PluginState::unknown: return "UNKNOWN";
  }
  return "UNKNOWN";
}

std::int64_t first_end(const CertificateFacts& certificate) {
  return std::min(certificate.not_after, certificate.chain_earliest_not_after);
}

double days_until(std::int64_t unix_seconds, double now) {
  // Negative once the moment has passed; 129600 seconds ahead gives 1.5.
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
  // With critical days 7 and warning days 14, 6.9 days left is critical, exactly 7 only warns and
  // exactly 14 is OK.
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

PluginVerdict plugin_state(const Diagnosis& run, const PluginThresholds& thresholds) {
  PluginVerdict verdict;
  verdict.deadline = deadline_part(run, thresholds);
  verdict.checks = checks_part(run);
  verdict.certificate = certificate_part(run.certificate ? &*run.certificate : nullptr,
                                         thresholds.certificate, run.finished_unix());
  verdict.time = time_part(run.took.count(), run.deadline, thresholds.response_time);
  // std::max relies on the enum's order, OK below WARNING below CRITICAL. UNKNOWN has the highest
  // value and would beat CRITICAL, but none of these three parts yields it; it enters only through
  // the deadline's timeout state.
  verdict.state =
      verdict.deadline.cut
          ? verdict.deadline.state
          : std::max({verdict.checks.state, verdict.certificate.state, verdict.time.state});
  return verdict;
}

}  // namespace zun3
