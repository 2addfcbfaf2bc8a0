#include "run/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "checks/check.h"
#include "common/utf8.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/text_report.h"
#include "run/diagnosis.h"
#include "run/options.h"

namespace zun3 {
namespace {

constexpr std::string_view kProgram = "zun3-doctor";

// Writes all of `text` to `stream`; false with errno set when it could not.
bool write_all(std::FILE* stream, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}

int run_sequence(const std::vector<std::string>& argv) {
  std::string program = program_name(argv, kProgram);
  Result<CommandLine> command_line = parse_command_line(
      std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()));
  if (!command_line) {
    std::string message =
        usage_line(program) + "\n" + program + ": error: " + command_line.error() + "\n";
    write_all(stderr, to_output_utf8(repair_utf8(message)));
    return 2;
  }
  if (command_line->help) {
    if (!write_all(stdout, help_text(program))) {
      std::fprintf(stderr, "%s: error: cannot write the help text: %s\n", program.c_str(),
                   std::strerror(errno));
      return 1;
    }
    return 0;
  }
  const Options& options = command_line->options;
  Diagnosis diagnosis;
  diagnose(diagnosis, options.base_url, options.timeout);
  Report report = build_report(diagnosis.shown_url, diagnosis.summary, diagnosis.checks);
  bool failed = has_fail(diagnosis.checks);
  std::string output;
  if (options.json) {
    output = json_report(report);
  } else {
    output = text_report(report,
                         isatty(STDOUT_FILENO) ? TextDestination::terminal : TextDestination::file);
  }
  if (!write_all(stdout, output)) {
    std::fprintf(stderr, "%s: error: cannot write the report: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
  }
  return failed ? 2 : 0;
}

}  // namespace

int run_doctor(const std::vector<std::string>& argv) {
  try {
    return run_sequence(argv);
  } catch (const std::bad_alloc&) {
    // The probes fail on their own when memory runs out; this is later: the
    // values of a huge answer, the checks or the report did not fit.
    std::fprintf(stderr, "%s: error: out of memory: no report written\n",
                 program_name(argv, kProgram).c_str());
    return 1;
  }
}

}  // namespace zun3
