#pragma once

#include "checks/check.h"

namespace zun3 {

// The decisions over a run's check list that the doctor and the textfile
// writer report.

// FAIL when a check fails, else WARN when one warns, else PASS.
CheckStatus worst_status(const CheckList& checks);

// The doctor's exit status after a report: 2 when a check failed, else 0.
int doctor_exit_status(const CheckList& checks);

// The textfile writer's exit status after a written file: as the doctor's.
int textfile_exit_status(const CheckList& checks);

}  // namespace zun3
