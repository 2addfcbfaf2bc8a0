#pragma once

#include <string>
#include <string_view>

#include "core/diagnosis.h"

namespace zun3 {

// The run in the Prometheus text exposition format, as the textfile writer
// writes it and the exporter answers a probe with: gauges named zun3_doctor_*, each with its HELP
// and TYPE lines and a base_url label. Every check has one series per state, PASS, WARN and FAIL,
// of which the check's own is 1. zun3_doctor_daemon_info holds the summary's versions and mode and
// the build-info labels as label values: their display text, bounded, empty when absent. Strict
// UTF-8; nothing the daemon sent becomes a metric or label name. The run's own families say whether
// the daemon was reached (the run value's daemon_reached) and whether the deadline cut the run.
//
// Each probe's time is split by phase (lookup, connect, tls, first_byte,
// transfer) in zun3_doctor_probe_duration_seconds, beside its total; its
// cause has one series per cause, of which its own is 1, and the code of the
// last status line it read its own family. The daemon's certificate gives
// the certificate families, whatever its verification concluded: the leaf's
// dates, the chain's earliest end, one series per verdict, of which its own
// is 1, the handshake's version and cipher and the leaf's identity as label
// values, bounded. Over plain http there is no certificate family at all.
//
// A program's own families, `own_families` as the exposition's text, go after
// zun3_doctor_daemon_info, before the probes' families.
std::string run_families(const Diagnosis& run, std::string_view own_families = {});

// The label every series of the run carries: base_url="...", the base URL as
// the outputs show it.
std::string base_url_label(const Diagnosis& run);

}  // namespace zun3
