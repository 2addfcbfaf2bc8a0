/*
 * Runs the doctor once: run_doctor hands run_preamble a table of callbacks and exit statuses, and
 * run_checks does the work behind it. There a Diagnosis is filled, turned into a Report, rendered
 * as JSON or text and written out, and its checks decide the exit status.
 */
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

namespace {

int run_checks(const std::string& program, const CommandLine& command_line) {
  const Options& options = command_line.options;
  Diagnosis diagnosis;
  // No deadline is set here, so that field keeps its default; the textfile writer does set one.
  diagnose(diagnosis, {.base_url = options.probe.base_url, .timeout = options.probe.timeout});
  Report report = build_report(diagnosis);
  // The terminal test matters to the text form alone; JSON is the same wherever it goes.
  std::string output = options.json
                           ? json_report(report)
                           : text_report(report, isatty(STDOUT_FILENO) ? TextDestination::terminal
                                                                       : TextDestination::file);
  if (!write_out(output)) {
    // errno is saved first, because building the message or writing it may change it.
    int error = errno;
    write_error(program + ": error: cannot write the report: " + std::strerror(error) + "\n");
    // A failed write gives 1 whatever the checks found.
    return 1;
  }
  return doctor_exit_status(diagnosis.checks);
}

// A usage error shares status 2 with a failed check. The version callback is null because
// CommandLine can ask for help or a run, nothing else.
const ProgramPreamble<CommandLine> kDoctorPreamble = {
    .name =
        [](const std::vector<std::string>& argv) {
          return program_name(argv, kDoctorShell.fallback_name);
        },
    .parse = parse_command_line,
    .write_usage_error =
        [](const std::string& program, const std::string& error) {
          write_error(usage_line(program) + "\n" + program + ": error: " + error + "\n");
        },
    .usage_status = 2,
    .action =
        [](const CommandLine& command_line) {
          return command_line.help ? ProgramAction::help : ProgramAction::run;
        },
    .help = help_text,
    .version = nullptr,
    .write_failed =
        [](const std::string& program, int error) {
          write_error(program + ": error: cannot write the help text: " + std::strerror(error) +
                      "\n");
        },
    .write_failed_status = 1,
    .run = run_checks,
};

}  // namespace

int run_doctor(const std::vector<std::string>& argv) {
  return run_preamble(kDoctorPreamble, argv);
}

}  // namespace zun3
