#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/diagnosis.h"
#include "plugin/plugin_state.h"

namespace zun3 {

// What the status line tells of what made the state, each finding as it
// stands on the line, made safe and bounded, the worst first.

// One finding in the pieces it is told in, one after the other: the checks
// in their groups told once, or a single piece.
using Finding = std::vector<std::string>;

// A probe's failure without the time it took, which libcurl puts in some of
// its messages ("Failed to connect to h port 1 after 3 ms: ..."): four probes
// that failed alike read alike.
std::string without_elapsed(std::string_view message);

// The checks, those worded alike told once, in the order they came:
// "/status, /health (MESSAGE)", "version_consistency (DETAIL)". A failed
// probe is worded by its own message, without the report's "HTTP None" or
// the time it took, any other check by its detail.
Finding check_findings(const std::vector<const Check*>& checks, const Diagnosis& run);

// Why no probe reached the daemon: "MESSAGE (all four endpoints)" when the
// four failed alike, else "MESSAGE (/status, /health)" for each message.
Finding unreachable_findings(const Diagnosis& run);

// The deadline's cut, "no complete answer from /health within 3 s", and the
// endpoint checks that failed before it, "/status (HTTP Error 500)", the
// failures first unless -t names CRITICAL; empty when it cut none.
std::vector<Finding> deadline_findings(const DeadlinePart& part, const Diagnosis& run);

// What made the state of a run no deadline cut: the certificate ("certificate
// expires in 6.5 days (DATE)"), the time ("took 2.503 s, over 2 s") and the
// checks at the worst check's state, the worst first; empty when nothing is
// wrong.
std::vector<Finding> run_findings(const PluginVerdict& verdict, const Diagnosis& run);

}  // namespace zun3
