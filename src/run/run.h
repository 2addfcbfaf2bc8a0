#pragma once

#include <string>
#include <vector>

#include "cli/program_shell.h"

namespace zun3 {

// The doctor's beginning and end: out of memory, "PROGRAM: error: out of
// memory: no report written" on standard error and status 1.
extern const ProgramShell kDoctorShell;

// The whole run: parse the arguments (argv[0] names the program), probe,
// judge, write one report. Returns the exit status: 0 when no check failed,
// 2 when one did or on a usage error, 1 when the report could not be written.
int run_doctor(const std::vector<std::string>& argv);

}  // namespace zun3
