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

int run_textfile(const std::vector<std::string>& argv) {
  std::string program = program_name(argv, kTextfileShell.fallback_name);
  Result<TextfileCommandLine> command_line = parse_textfile_command_line(
      std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()));
  if (!command_line) {
    write_error(textfile_usage_line(program) + "\n" + program + ": error: " + command_line.error() +
                "\n");
    return kTextfileUsageStatus;
  }
  switch (command_line->action) {
    case TextfileCommandLine::Action::help:
    case TextfileCommandLine::Action::version:
      if (!write_out(command_line->action == TextfileCommandLine::Action::help
                         ? textfile_help_text(program)
                         : textfile_version_text(program))) {
        write_error(program + ": error: cannot write to standard output\n");
        return 1;
      }
      return 0;
    case TextfileCommandLine::Action::write: break;
  }
  const TextfileOptions& options = command_line->options;
  // A run killed while writing leaves its temporary file; the next run,
  // a minute later by the timer, clears it.
  remove_leftovers(options.output, std::chrono::seconds(60));
  Diagnosis diagnosis;
  diagnose(diagnosis, {.base_url = options.probe.base_url,
                       .timeout = options.probe.timeout,
                       .deadline = options.deadline});
  if (Result<void> written = replace_file(options.output, textfile_report(diagnosis)); !written) {
    write_error(program + ": error: " + written.error() + "\n");
    return 1;
  }
  return textfile_exit_status(diagnosis.checks);
}

}  // namespace zun3
