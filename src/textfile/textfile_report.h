#pragma once

#include <string>
#include <string_view>

#include "core/diagnosis.h"

namespace zun3 {

// The run in the Prometheus text exposition format, for node_exporter's
// textfile collector: gauges named zun3_doctor_*, each with its HELP and TYPE
// lines and a base_url label. Every check has one series per state, PASS,
// WARN and FAIL, of which the check's own is 1. zun3_doctor_daemon_info holds
// the summary's versions and mode and the build-info labels as label values:
// their display text, bounded, empty when absent. Strict UTF-8; nothing the
// daemon sent becomes a metric or label name. The run's own families say
// whether the daemon was reached (the verdict's daemon_reached), whether the
// deadline cut the run, and which version of the writer wrote the file.
//
// Each probe's time is split by phase (lookup, connect, tls, first_byte,
// transfer) in zun3_doctor_probe_duration_seconds, beside its total; its
// cause has one series per cause, of which its own is 1, and the code of the
// last status line it read its own family. The daemon's certificate gives
// the certificate families, whatever its verification concluded: the leaf's
// dates, the chain's earliest end, one series per verdict, of which its own
// is 1, the handshake's version and cipher and the leaf's identity as label
// values, bounded. Over plain http there is no certificate family at all.
std::string textfile_report(const Diagnosis& run);

// The longest label value taken from the daemon, in bytes: within what a
// Prometheus server limiting label lengths accepts, so that no answer of the
// daemon's can make it refuse the host's whole scrape.
inline constexpr size_t kMaxLabelValue = 128;

// `text` as a label value from the daemon may carry it: whole when it fits
// in kMaxLabelValue bytes, else cut between characters and ended with "...",
// kMaxLabelValue bytes in all.
std::string bounded_label_value(std::string_view text);

// `text` as a quoted label value: backslash, double quote and line feed
// escaped as \\, \" and \n, every lone surrogate written as U+FFFD.
std::string quoted_label_value(std::string_view text);

}  // namespace zun3
