#pragma once

#include <string>
#include <vector>

#include "cli/program_shell.h"

namespace zun3 {

// The plugin's beginning and end: out of memory, "ZUN3 UNKNOWN - out of
// memory" on standard output, where a monitor reads it, and status 3.
extern const ProgramShell kPluginShell;

// The plugin's whole run: parse the arguments (argv[0] names the program),
// probe within the -t bound, judge, write the status line and a line per
// check to standard output. Returns the exit status: 0 OK, 1 WARNING, 2
// CRITICAL, 3 UNKNOWN (a usage error, an unreadable --ca-cert file, out of
// memory, or the output could not be written); 0 after the help or the
// version.
int run_plugin(const std::vector<std::string>& argv);

}  // namespace zun3
