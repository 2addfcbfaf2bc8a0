#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace zun3
