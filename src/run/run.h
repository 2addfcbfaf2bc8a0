#pragma once

#include <string>
#include <vector>

namespace zun3 {

// The whole run: parse the arguments (argv[0] names the program), probe,
// judge, write one report. Returns the exit status: 0 when no check failed,
// 2 when one did or on a usage error, 1 when the report could not be written.
int run_doctor(const std::vector<std::string>& argv);

// Makes memory running out where nothing catches it, even before run_doctor
// starts (copying the arguments), or so early that the runtime cannot create
// the exception, end the process with status 1 and the one-line message on
// standard error. `argv0` names the program and must stay valid. Call first.
void end_out_of_memory_cleanly(const char* argv0);

}  // namespace zun3
