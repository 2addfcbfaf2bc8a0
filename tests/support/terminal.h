#pragma once

#include <string>
#include <vector>

#include "support/process.h"

namespace zun3::e2e {

// Runs the doctor under test with its standard output on a pseudo-terminal
// and its standard error on a pipe; `out` holds the bytes the terminal
// received, with no output processing (a line feed stays a line feed). Past
// `limit_seconds` the process is killed and the current test fails.
RunResult run_doctor_on_terminal(const std::vector<std::string>& args, double limit_seconds = 60);

}  // namespace zun3::e2e
