#include "run/run.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <typeinfo>

#include "checks/check.h"
#include "common/utf8.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/text_report.h"
#include "run/diagnosis.h"
#include "run/options.h"

namespace zun3 {
namespace {

const char* program_argv0 = nullptr;
std::terminate_handler runtime_terminate = nullptr;

// The program's name as the messages give it, without allocating.
std::string_view bare_program_name(const char* argv0) {
  if (!argv0 || *argv0 == '\0') {
    return "zun3-doctor";
  }
  const char* slash = std::strrchr(argv0, '/');
  return slash ? slash + 1 : argv0;
}

// Writes the out-of-memory line without allocating.
void report_out_of_memory(std::string_view program) {
  constexpr std::string_view kMessage = ": error: out of memory: no report written\n";
  auto put = [](std::string_view text) {
    while (!text.empty()) {
      ssize_t n = write(STDERR_FILENO, text.data(), text.size());
      if (n <= 0 && errno != EINTR) {
        return;
      }
      text.remove_prefix(n > 0 ? static_cast<size_t>(n) : 0);
    }
  };
  put(program);
  put(kMessage);
}

// std::terminate's handler. A std::bad_alloc nobody caught ends the run as
// memory running out does anywhere else; so does a call with no exception at
// all, which is how the runtime ends when it cannot even allocate the
// exception object.
[[noreturn]] void on_terminate() {
  const std::type_info* thrown = abi::__cxa_current_exception_type();
  if (!thrown || *thrown == typeid(std::bad_alloc) ||
      *thrown == typeid(std::bad_array_new_length)) {
    report_out_of_memory(bare_program_name(program_argv0));
    _exit(1);
  }
  // Anything else is a fault: the runtime's own handler names it and aborts.
  if (runtime_terminate) {
    runtime_terminate();
  }
  std::abort();
}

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
    report_out_of_memory(bare_program_name(argv.empty() ? nullptr : argv[0].c_str()));
    return 1;
  }
}

void end_out_of_memory_cleanly(const char* argv0) {
  program_argv0 = argv0;
  runtime_terminate = std::set_terminate(on_terminate);
}

}  // namespace zun3
