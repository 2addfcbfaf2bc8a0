#pragma once

#include <string>
#include <vector>

#include "cli/program_shell.h"

namespace zun3 {

// The exporter's beginning and end: out of memory, "PROGRAM: error: out of
// memory" on standard error and status 1.
extern const ProgramShell kExporterShell;

// The exit status for a usage error or a configuration refused at start, as
// the textfile writer's: EX_USAGE.
inline constexpr int kExporterUsageStatus = 64;

// The exporter's whole run: parse the arguments (argv[0] names the
// program), load the configuration, listen and serve until SIGTERM or
// SIGINT, then answer the requests already read and return 0. SIGHUP
// reloads the configuration. Returns kExporterUsageStatus on a usage or
// configuration error, 1 when it cannot listen.
int run_exporter(const std::vector<std::string>& argv);

}  // namespace zun3
