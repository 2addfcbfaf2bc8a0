/*
 * Splits libcurl's cumulative microsecond timers into separate phases in seconds, and gives
 * verification results and probe causes their fixed names.
 */
#include "probe/probe_facts.h"

#include <algorithm>

namespace zun3 {
namespace {

// A step whose timer is unset or behind the previous one counts as 0, never negative.
double seconds_between(std::int64_t from, std::int64_t to) {
  return to > from ? static_cast<double>(to - from) / 1e6 : 0.0;
}

}  // namespace

ProbeTimings phase_timings(const CumulativeTimes& t) {
  ProbeTimings out;
  out.total = t.total > 0 ? static_cast<double>(t.total) / 1e6 : 0.0;
  // A reused connection still reports a lookup of its cache, but no connect.
  std::int64_t request_start = 0;
  if (t.new_connections > 0) {
    out.lookup = seconds_between(0, t.name_lookup);
    out.connect = seconds_between(t.name_lookup, t.connect);
    out.tls = t.app_connect > 0 ? seconds_between(t.connect, t.app_connect) : 0.0;
    // The latest timer wins because app_connect is 0 over plain http: connect 30000 and
    // start_transfer 80000 give a first_byte of 0.05.
    request_start = std::max({t.name_lookup, t.connect, t.app_connect});
  }
  // Without an answer both phases stay 0, so total can exceed their sum.
  if (t.start_transfer > 0) {
    out.first_byte = seconds_between(request_start, t.start_transfer);
    out.transfer = seconds_between(t.start_transfer, t.total);
  }
  return out;
}

std::string_view verify_result_name(VerifyResult result) {
  switch (result) {
    case VerifyResult::ok: return "ok";
    case VerifyResult::expired: return "expired";
    case VerifyResult::not_yet_valid: return "not_yet_valid";
    case VerifyResult::untrusted: return "untrusted";
    case VerifyResult::hostname_mismatch: return "hostname_mismatch";
    case VerifyResult::other: return "other";
  }
  return "other";
}

std::string_view probe_cause_name(ProbeCause cause) {
  // Unchecked index: relies on the table keeping the enum's order.
  return kProbeCauseTable[static_cast<size_t>(cause)].name;
}

}  // namespace zun3
