#pragma once

#include <span>

#include "checks/check.h"
#include "probe/fetch.h"

namespace zun3 {

// The decisions of a run's state the doctor and the textfile writer report,
// and the run-level ones every program reads.

// FAIL when a check fails, else WARN when one warns, else PASS.
CheckStatus worst_status(const CheckList& checks);

// The doctor's exit status after a report: 2 when a check failed, else 0.
int doctor_exit_status(const CheckList& checks);

// The textfile writer's exit status after a written file: as the doctor's.
int textfile_exit_status(const CheckList& checks);

// Whether a probe reached the daemon at all: one had an answer, or got as far
// as a TCP connection, whatever came after (a failed TLS handshake included).
bool daemon_reached(std::span<const Probe> probes);

// The first probe the run's deadline cut, or null when it cut none.
const Probe* cut_by_deadline(std::span<const Probe> probes);

}  // namespace zun3
