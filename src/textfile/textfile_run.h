#pragma once

#include <string>
#include <vector>

#include "cli/program_shell.h"

namespace zun3 {

// The writer's beginning and end: out of memory, "PROGRAM: error: out of
// memory: no textfile written" on standard error and status 1.
extern const ProgramShell kTextfileShell;

// The writer's exit status for a usage error, apart from its verdicts so
// that a unit or a script can tell a typo from a failing check: EX_USAGE.
inline constexpr int kTextfileUsageStatus = 64;

// The textfile writer's whole run: parse the arguments (argv[0] names the
// program), probe and judge as the doctor does within the deadline, replace
// the output file with the verdict in the Prometheus text format. Returns the
// exit status: 0 when no check failed, 2 when one did (a probe the deadline
// cut among them), 1 when the file could not be written (then one line on
// standard error says why), kTextfileUsageStatus on a usage error.
int run_textfile(const std::vector<std::string>& argv);

}  // namespace zun3
