#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/answer_checks.h"
#include "checks/check.h"
#include "checks/summary.h"
#include "probe/probe_facts.h"

namespace zun3 {

// One run as the textfile shows it. It refers to the run's check list,
// summary values and build-info labels, which outlive it.
struct TextfileRun {
  std::string_view base_url;  // as shown: no password
  const Summary* summary = nullptr;
  const BuildInfo* build_info = nullptr;
  const CheckList* checks = nullptr;
  int exit_status = 0;
  double started_at = 0;              // Unix time, seconds
  double duration = 0;                // seconds
  std::vector<EndpointFacts> probes;  // in the order they ran
};

// The run in the Prometheus text exposition format, for node_exporter's
// textfile collector: gauges named zun3_doctor_*, each with its HELP and TYPE
// lines and a base_url label. Every check has one series per state, PASS,
// WARN and FAIL, of which the check's own is 1. zun3_doctor_daemon_info holds
// the summary's versions and mode and the build-info labels as label values:
// their display text, empty when absent. Strict UTF-8; nothing the daemon
// sent becomes a metric or label name.
//
// Each probe's time is split by phase (lookup, connect, tls, first_byte,
// transfer) in zun3_doctor_probe_duration_seconds, beside its total. The
// certificate of the first probe that saw one gives the certificate
// families, whatever its verification concluded: the leaf's dates, the
// chain's earliest end and one series per verdict, of which its own is 1.
// Over plain http there is no certificate family at all.
std::string textfile_report(const TextfileRun& run);

// `text` as a quoted label value: backslash, double quote and line feed
// escaped as \\, \" and \n, every lone surrogate written as U+FFFD.
std::string quoted_label_value(std::string_view text);

}  // namespace zun3
