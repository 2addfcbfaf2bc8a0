/*
 * Probes and judges the daemon once and replaces a textfile with the result. A usage error or a
 * request for help ends the run before any probe. Otherwise the diagnosis, the timings and the
 * exit status are gathered into one TextfileRun, rendered and written. run_textfile turns memory
 * exhaustion into a message and status 1.
 */
#include "run/textfile_run.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <new>

#include "checks/answer_checks.h"
#include "common/utf8.h"
#include "report/textfile_report.h"
#include "run/atomic_file.h"
#include "run/diagnosis.h"
#include "run/textfile_options.h"

namespace zun3 {
namespace {

constexpr std::string_view kProgram = "zun3-doctor-textfile";

// One line on standard error, as strict UTF-8.
void complain(std::string_view program, const std::string& message) {
  std::string line = to_output_utf8(repair_utf8(std::string(program) + ": error: " + message));
  std::fprintf(stderr, "%s\n", line.c_str());
}

int run_sequence(const std::vector<std::string>& argv) {
  std::string program = program_name(argv, kProgram);
  Result<TextfileCommandLine> command_line = parse_textfile_command_line(
      std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()));
  if (!command_line) {
    std::fprintf(stderr, "%s\n", textfile_usage_line(program).c_str());
    complain(program, command_line.error());
    return 2;
  }
  if (command_line->help) {
    std::string help = textfile_help_text(program);
    // fwrite may only have filled stdio's buffer; the flush brings a write error out while the
    // status can still show it.
    if (std::fwrite(help.data(), 1, help.size(), stdout) != help.size() ||
        std::fflush(stdout) != 0) {
      complain(program, "cannot write the help text");
      return 1;
    }
    return 0;
  }
  const TextfileOptions& options = command_line->options;

  // The system clock gives a Unix time to publish as the start; the steady clock gives a duration
  // that a clock adjustment cannot distort.
  auto started_at = std::chrono::system_clock::now();
  auto started = std::chrono::steady_clock::now();
  Diagnosis diagnosis;
  diagnose(diagnosis, options.base_url, options.timeout);
  BuildInfo build_info = read_build_info(diagnosis.documents.metrics);
  // Taken before rendering because the report carries the duration, so the time spent writing the
  // file is not counted.
  std::chrono::duration<double> duration = std::chrono::steady_clock::now() - started;

  // Settled before the write because the report states it too; if the write then fails, the
  // process returns 1 instead.
  int exit_status = has_fail(diagnosis.checks) ? 2 : 0;
  std::array<EndpointFacts, 4> probes = diagnosis.probes();
  // Holds pointers to build_info and to parts of diagnosis, so both must live until
  // textfile_report has returned.
  TextfileRun run{
      .base_url = diagnosis.shown_url,
      .summary = &diagnosis.summary,
      .build_info = &build_info,
      .checks = &diagnosis.checks,
      .exit_status = exit_status,
      .started_at = std::chrono::duration<double>(started_at.time_since_epoch()).count(),
      .duration = duration.count(),
      .probes = {probes.begin(), probes.end()},
  };
  if (Result<void> written = replace_file(options.output, textfile_report(run)); !written) {
    complain(program, written.error());
    return 1;
  }
  return exit_status;
}

}  // namespace

int run_textfile(const std::vector<std::string>& argv) {
  try {
    return run_sequence(argv);
  } catch (const std::bad_alloc&) {
    complain(program_name(argv, kProgram), "out of memory: no textfile written");
    return 1;
  }
}

}  // namespace zun3
