/*
 * Runs the textfile writer once: run_textfile passes a table of callbacks to run_preamble, and
 * write_textfile does the work. It clears old temporary files, fills a Diagnosis within the
 * deadline, replaces the output file and takes the exit status from the checks.
 */
#include "textfile/textfile_run.h"

#include <chrono>

#include "checks/verdict.h"
#include "common/atomic_file.h"
#include "run/diagnose.h"
#include "textfile/textfile_options.h"
#include "textfile/textfile_report.h"

namespace zun3 {

const ProgramShell kTextfileShell = {
    .fallback_name = "zun3-doctor-textfile",
    .out_of_memory_line = "error: out of memory: no textfile written\n",
};

namespace {

int write_textfile(const std::string& program, const TextfileCommandLine& command_line) {
  const TextfileOptions& options = command_line.options;
  // A run killed while writing leaves its temporary file; the next run,
  // a minute later by the timer, clears it.
  remove_leftovers(options.output, std::chrono::seconds(60));
  Diagnosis diagnosis;
  diagnose(diagnosis, {.base_url = options.probe.base_url,
                       .timeout = options.probe.timeout,
                       .deadline = options.deadline});
  // The whole text is built before replace_file is called. If that call fails, status 1 stands in
  // for the verdict.
  if (Result<void> written = replace_file(options.output, textfile_report(diagnosis)); !written) {
    write_error(program + ": error: " + written.error() + "\n");
    return 1;
  }
  return textfile_exit_status(diagnosis.checks);
}

ProgramAction action_of(const TextfileCommandLine& command_line) {
  switch (command_line.action) {
    case TextfileCommandLine::Action::help: return ProgramAction::help;
    case TextfileCommandLine::Action::version: return ProgramAction::version;
    // With no default label, a compiler can warn when Action gains a value that is not handled
    // here.
    case TextfileCommandLine::Action::write: break;
  }
  return ProgramAction::run;
}

// Usage errors have a status of their own here, unlike the doctor's, which share 2 with a failed
// check.
const ProgramPreamble<TextfileCommandLine> kTextfilePreamble = {
    .name =
        [](const std::vector<std::string>& argv) {
          return program_name(argv, kTextfileShell.fallback_name);
        },
    .parse = parse_textfile_command_line,
    .write_usage_error =
        [](const std::string& program, const std::string& error) {
          write_error(textfile_usage_line(program) + "\n" + program + ": error: " + error + "\n");
        },
    .usage_status = kTextfileUsageStatus,
    .action = action_of,
    .help = textfile_help_text,
    .version = textfile_version_text,
    .write_failed =
        [](const std::string& program, int) {
          // The error number is left unnamed because the message does not use it.
          write_error(program + ": error: cannot write to standard output\n");
        },
    .write_failed_status = 1,
    .run = write_textfile,
};

}  // namespace

int run_textfile(const std::vector<std::string>& argv) {
  return run_preamble(kTextfilePreamble, argv);
}

}  // namespace zun3
