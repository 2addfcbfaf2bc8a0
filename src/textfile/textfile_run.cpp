#include "textfile/textfile_run.h"

#include "checks/verdict.h"
#include "common/atomic_file.h"
#include "core/diagnosis.h"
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
    return 2;
  }
  if (command_line->help) {
    if (!write_out(textfile_help_text(program))) {
      write_error(program + ": error: cannot write the help text\n");
      return 1;
    }
    return 0;
  }
  const TextfileOptions& options = command_line->options;
  Diagnosis diagnosis;
  diagnose(diagnosis, options.probe.base_url, options.probe.timeout);
  if (Result<void> written = replace_file(options.output, textfile_report(diagnosis)); !written) {
    write_error(program + ": error: " + written.error() + "\n");
    return 1;
  }
  return textfile_exit_status(diagnosis.checks);
}

}  // namespace zun3
