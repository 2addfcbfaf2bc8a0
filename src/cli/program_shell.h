#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zun3 {

// How a program that probes the daemon starts and ends: the same for the
// doctor, the textfile writer and the plugin.
struct ProgramShell {
  std::string_view fallback_name;  // the program's name when argv[0] gives none
  // When memory runs out where the program does not catch it, or catches it
  // only to give up: the line written (after the program's name and ": "
  // when `out_of_memory_named`), where, and the exit status.
  std::string_view out_of_memory_line;  // ends with a line feed
  bool out_of_memory_named = true;
  int out_of_memory_fd = 2;
  int out_of_memory_status = 1;
};

// The whole of a program's main: a closed output pipe made a write error
// rather than a silent death, memory running out anywhere (even while the
// arguments are copied, or so early that the runtime cannot make the
// exception) made the shell's one line and exit status, then `run` over the
// arguments (argv[0] names the program). Returns `run`'s status.
int run_program(const ProgramShell& shell, int argc, char** argv,
                int (*run)(const std::vector<std::string>& argv));

// Writes all of `text` to standard output and flushes it; false with errno
// set when it could not.
bool write_out(std::string_view text);

// Writes `text` to standard error, as strict UTF-8 with bytes that are not
// UTF-8 repaired and, when standard error is a terminal, with what would act
// on it escaped as escape_terminal_controls does, so that nothing in an
// argument it quotes can drive the terminal.
void write_error(std::string_view text);

// What a program's command line asks of it.
enum class ProgramAction { run, help, version };

// What differs between the programs' preambles: how each reads its command
// line, tells a usage error, says it cannot write its help or its version,
// and runs. `program` is the program's name in its messages.
template <typename CommandLine>
struct ProgramPreamble {
  // The program's name from argv, as program_name gives it (repaired where
  // the program writes it to a monitor).
  std::string (*name)(const std::vector<std::string>& argv);
  // Reads the arguments after the program's name.
  Result<CommandLine> (*parse)(const std::vector<std::string>& args);
  // Writes the usage error where the program's reader looks for it.
  void (*write_usage_error)(const std::string& program, const std::string& error);
  int usage_status;
  ProgramAction (*action)(const CommandLine& command_line);
  std::string (*help)(std::string_view program);
  std::string (*version)(std::string_view program);  // null: the program has no version
  // Says, after the help or the version could not be written, why (errno's
  // `error`).
  void (*write_failed)(const std::string& program, int error);
  int write_failed_status;
  // The program's own run, its exit status.
  int (*run)(const std::string& program, const CommandLine& command_line);
};

// argv without the program's name.
std::vector<std::string> arguments_after_name(const std::vector<std::string>& argv);

// The shape of every program's run: the command line read, a usage error
// told with the usage status, the help or the version written whole to
// standard output with status 0, else the program's own run.
template <typename CommandLine>
int run_preamble(const ProgramPreamble<CommandLine>& preamble,
                 const std::vector<std::string>& argv) {
  std::string program = preamble.name(argv);
  Result<CommandLine> command_line = preamble.parse(arguments_after_name(argv));
  if (!command_line) {
    preamble.write_usage_error(program, command_line.error());
    return preamble.usage_status;
  }
  ProgramAction action = preamble.action(*command_line);
  if (action == ProgramAction::run) {
    return preamble.run(program, *command_line);
  }
  if (!write_out(action == ProgramAction::help ? preamble.help(program)
                                               : preamble.version(program))) {
    preamble.write_failed(program, errno);
    return preamble.write_failed_status;
  }
  return 0;
}

}  // namespace zun3
