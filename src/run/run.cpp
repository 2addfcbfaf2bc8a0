#include "run/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "checks/verdict.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/text_report.h"
#include "run/diagnose.h"
#include "run/options.h"

namespace zun3 {

const ProgramShell kDoctorShell = {
    .fallback_name = "zun3-doctor",
    .out_of_memory_line = "error: out of memory: no report written\n",
};

int run_doctor(const std::vector<std::string>& argv) {
  std::string program = program_name(argv, kDoctorShell.fallback_name);
  Result<CommandLine> command_line = parse_command_line(
      std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()));
  if (!command_line) {
    write_error(usage_line(program) + "\n" + program + ": error: " + command_line.error() + "\n");
    return 2;
  }
  if (command_line->help) {
    if (!write_out(help_text(program))) {
      int error = errno;
      write_error(program + ": error: cannot write the help text: " + std::strerror(error) + "\n");
      return 1;
    }
    return 0;
  }
  const Options& options = command_line->options;
  Diagnosis diagnosis;
  diagnose(diagnosis, {.base_url = options.probe.base_url, .timeout = options.probe.timeout});
  Report report = build_report(diagnosis);
  std::string output = options.json
                           ? json_report(report)
                           : text_report(report, isatty(STDOUT_FILENO) ? TextDestination::terminal
                                                                       : TextDestination::file);
  if (!write_out(output)) {
    int error = errno;
    write_error(program + ": error: cannot write the report: " + std::strerror(error) + "\n");
    return 1;
  }
  return doctor_exit_status(diagnosis.checks);
}

}  // namespace zun3
