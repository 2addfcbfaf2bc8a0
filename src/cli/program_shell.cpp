#include "cli/program_shell.h"

#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include "cli/terminal_text.h"
#include "common/utf8.h"

namespace zun3 {
namespace {

// The out-of-memory line and its ending, made when the program starts, so
// that ending takes no allocation.
struct OutOfMemoryEnding {
  char line[512] = {};
  size_t size = 0;
  int fd = 2;
  int status = 1;
};

OutOfMemoryEnding ending;
std::terminate_handler runtime_terminate = nullptr;

void append(std::string_view text) {
  size_t n = std::min(text.size(), sizeof ending.line - ending.size);
  std::memcpy(ending.line + ending.size, text.data(), n);
  ending.size += n;
}

void prepare_ending(const ProgramShell& shell, const char* argv0) {
  if (shell.out_of_memory_named) {
    if (argv0 == nullptr || *argv0 == '\0') {
      append(shell.fallback_name);
    } else {
      const char* slash = std::strrchr(argv0, '/');
      // The name keeps room for the message.
      std::string_view name = slash ? slash + 1 : argv0;
      append(name.substr(0, 256));
    }
    append(": ");
  }
  append(shell.out_of_memory_line);
  ending.fd = shell.out_of_memory_fd;
  ending.status = shell.out_of_memory_status;
}

// Writes the prepared line without allocating.
void write_ending() {
  std::string_view text(ending.line, ending.size);
  while (!text.empty()) {
    ssize_t n = write(ending.fd, text.data(), text.size());
    if (n <= 0 && errno != EINTR) {
      return;
    }
    text.remove_prefix(n > 0 ? static_cast<size_t>(n) : 0);
  }
}

// std::terminate's handler. A std::bad_alloc nobody caught ends the run as
// memory running out does anywhere else; so does a call with no exception at
// all, which is how the runtime ends when it cannot even allocate the
// exception object.
[[noreturn]] void on_terminate() {
  const std::type_info* thrown = abi::__cxa_current_exception_type();
  if (!thrown || *thrown == typeid(std::bad_alloc) ||
      *thrown == typeid(std::bad_array_new_length)) {
    write_ending();
    _exit(ending.status);
  }
  // Anything else is a fault: the runtime's own handler names it and aborts.
  if (runtime_terminate) {
    runtime_terminate();
  }
  std::abort();
}

}  // namespace

int run_program(const ProgramShell& shell, int argc, char** argv,
                int (*run)(const std::vector<std::string>& argv)) {
  prepare_ending(shell, argc > 0 ? argv[0] : nullptr);
  runtime_terminate = std::set_terminate(on_terminate);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return run(std::vector<std::string>(argv, argv + argc));
  } catch (const std::bad_alloc&) {
    // The probes fail on their own when memory runs out; this is anywhere
    // else: the arguments, the values of a huge answer, the checks or the
    // output did not fit.
    write_ending();
    return ending.status;
  }
}

std::vector<std::string> arguments_after_name(const std::vector<std::string>& argv) {
  return std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
}

bool write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    return false;
  }
  return std::fflush(stdout) == 0;
}

void write_error(std::string_view text) {
  std::string safe = to_output_utf8(repair_utf8(std::string(text)));
  if (isatty(STDERR_FILENO)) {
    safe = escape_terminal_controls(safe);
  }
  std::fwrite(safe.data(), 1, safe.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zun3
