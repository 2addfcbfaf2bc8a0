#pragma once

#include <string>
#include <string_view>

#include "checks/answer_checks.h"
#include "checks/check.h"
#include "checks/summary.h"

namespace zun3 {

// One run as the textfile shows it. It refers to the run's check list,
// summary values and build-info labels, which outlive it.
struct TextfileRun {
  std::string_view base_url;  // as shown: no password
  const Summary* summary = nullptr;
  const BuildInfo* build_info = nullptr;
  const CheckList* checks = nullptr;
  int exit_status = 0;
  double started_at = 0;  // Unix time, seconds
  double duration = 0;    // seconds
};

// The run in the Prometheus text exposition format, for node_exporter's
// textfile collector: gauges named zun3_doctor_*, each with its HELP and TYPE
// lines and a base_url label. Every check has one series per state, PASS,
// WARN and FAIL, of which the check's own is 1. zun3_doctor_daemon_info holds
// the summary's versions and mode and the build-info labels as label values:
// their display text, empty when absent. Strict UTF-8; nothing the daemon
// sent becomes a metric or label name.
std::string textfile_report(const TextfileRun& run);

// `text` as a quoted label value: backslash, double quote and line feed
// escaped as \\, \" and \n, every lone surrogate written as U+FFFD.
std::string quoted_label_value(std::string_view text);

}  // namespace zun3
