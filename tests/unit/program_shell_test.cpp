// Cases:
//   memory running out where the program does not catch it: the prepared
//     line, named after argv[0]'s last part (cut to 256 bytes), the fallback
//     name without argv[0] or with an empty one, or unnamed, and the shell's
//     exit status; whether the std::bad_alloc reaches run_program, ends the
//     program through std::terminate past a noexcept function, or the runtime
//     ends it without an exception at all
//   any other exception nobody caught: the runtime's own abort
//   a closed output pipe: a write error, not death by SIGPIPE
//   write_error: bytes that are not UTF-8 repaired, each byte of an encoded
//     surrogate among them
//   run_preamble, for a program with a usage status of its own (64), a help,
//     a version and a run: a usage error told with that status and nothing on
//     standard output, the help and the version written whole with status 0
//     (the arguments after them unread), to a full disk the write failure
//     told with its status, else the program's own run with its status; the
//     name from argv[0]'s last part, or the fallback
#include "cli/program_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "support/in_child.h"

namespace zun3 {
namespace {

const ProgramShell kShell = {
    .fallback_name = "zun3-doctor",
    .out_of_memory_line = "error: out of memory: no report written\n",
};

const ProgramShell kUnnamedShell = {
    .fallback_name = "check_zun3",
    .out_of_memory_line = "ZUN3 UNKNOWN - out of memory\n",
    .out_of_memory_named = false,
    .out_of_memory_status = 3,
};

int throws_bad_alloc(const std::vector<std::string>&) {
  throw std::bad_alloc();
}

void bad_alloc_in_noexcept() noexcept {
  throws_bad_alloc({});
}

int bad_alloc_past_noexcept(const std::vector<std::string>&) {
  bad_alloc_in_noexcept();
  return 0;
}

int terminates_without_exception(const std::vector<std::string>&) {
  std::terminate();
}

int throws_runtime_error(const std::vector<std::string>&) {
  throw std::runtime_error("not a memory fault");
}

struct ShellCase {
  const char* name;
  const ProgramShell* shell;
  std::vector<std::string> argv;  // empty: argc 0
  int (*run)(const std::vector<std::string>&);
  int status;         // the exit status, or
  int signal;         // the signal that ends the program
  std::string error;  // a regular expression for all of standard error
};

const std::string kLine = ": error: out of memory: no report written\n$";

const ShellCase kCases[] = {
    {"NamedAfterArgvZerosLastPart",
     &kShell,
     {"/usr/bin/zun3-doctor", "--json"},
     throws_bad_alloc,
     1,
     0,
     "^zun3-doctor" + kLine},
    {"NameCutTo256Bytes",
     &kShell,
     {"/tmp/" + std::string(300, 'a')},
     throws_bad_alloc,
     1,
     0,
     "^" + std::string(256, 'a') + kLine},
    {"EmptyArgvZeroGivesTheFallbackName",
     &kShell,
     {""},
     throws_bad_alloc,
     1,
     0,
     "^zun3-doctor" + kLine},
    {"NoArgumentsGiveTheFallbackName", &kShell, {}, throws_bad_alloc, 1, 0, "^zun3-doctor" + kLine},
    {"UnnamedLineAndOwnStatus",
     &kUnnamedShell,
     {"check_zun3"},
     throws_bad_alloc,
     3,
     0,
     "^ZUN3 UNKNOWN - out of memory\n$"},
    {"BadAllocPastANoexceptFunction",
     &kShell,
     {"zun3-doctor"},
     bad_alloc_past_noexcept,
     1,
     0,
     "^zun3-doctor" + kLine},
    {"TerminateWithoutAnException",
     &kShell,
     {"zun3-doctor"},
     terminates_without_exception,
     1,
     0,
     "^zun3-doctor" + kLine},
    {"OtherExceptionAborts",
     &kShell,
     {"zun3-doctor"},
     throws_runtime_error,
     0,
     SIGABRT,
     "std::runtime_error"},
};

void PrintTo(const ShellCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramShellEnd : public testing::TestWithParam<ShellCase> {};

// The program's whole run, in the death test's child: anything escaping
// run_program reaches std::terminate.
[[noreturn]] void run_whole(const ShellCase& c) noexcept {
  std::vector<std::string> argv = c.argv;
  std::vector<char*> pointers;
  for (std::string& arg : argv) {
    pointers.push_back(arg.data());
  }
  pointers.push_back(nullptr);
  std::exit(run_program(*c.shell, static_cast<int>(argv.size()), pointers.data(), c.run));
}

TEST_P(ProgramShellEnd, OneLineAndTheShellsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ShellCase& c = GetParam();
  if (c.signal != 0) {
    EXPECT_EXIT(run_whole(c), testing::KilledBySignal(c.signal), c.error);
  } else {
    EXPECT_EXIT(run_whole(c), testing::ExitedWithCode(c.status), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramShellEnd, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard output a pipe whose reader is gone: write_out fails with EPIPE
// and the run goes on to say so.
int writes_to_a_closed_pipe(const std::vector<std::string>&) {
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
    return 10;
  }
  close(ends[0]);
  close(ends[1]);
  bool written = write_out("the report\n");
  return !written && errno == EPIPE ? 7 : 11;
}

TEST(ProgramShell, ClosedOutputPipeIsAWriteError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ShellCase c{"", &kShell, {"zun3-doctor"}, writes_to_a_closed_pipe, 7, 0, ""};
  EXPECT_EXIT(run_whole(c), testing::ExitedWithCode(7), "");
}

TEST(WriteError, RepairsWhatIsNotUtf8) {
  testing::internal::CaptureStderr();
  write_error("zun3-doctor: error: bad \xff byte, lone \xed\xa0\x80 surrogate, caf\xc3\xa9\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zun3-doctor: error: bad \xef\xbf\xbd byte, lone "
            "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd surrogate, caf\xc3\xa9\n");
}

// A program the preamble runs: "--help", "--version", "--bad" (a usage
// error) or nothing (its run); anything after the first argument unread.
struct FakeCommandLine {
  ProgramAction action = ProgramAction::run;
};

Result<FakeCommandLine> parse_fake(const std::vector<std::string>& args) {
  if (args.empty()) {
    return FakeCommandLine{};
  }
  if (args[0] == "--help") {
    return FakeCommandLine{ProgramAction::help};
  }
  if (args[0] == "--version") {
    return FakeCommandLine{ProgramAction::version};
  }
  return Failure{"unrecognized arguments: " + args[0]};
}

const ProgramPreamble<FakeCommandLine> kFakePreamble = {
    .name = [](const std::vector<std::string>& argv) { return program_name(argv, "fake-program"); },
    .parse = parse_fake,
    .write_usage_error =
        [](const std::string& program, const std::string& error) {
          write_error("usage: " + program + "\n" + program + ": error: " + error + "\n");
        },
    .usage_status = 64,
    .action = [](const FakeCommandLine& command_line) { return command_line.action; },
    .help = [](std::string_view program) { return "help of " + std::string(program) + "\n"; },
    .version = [](std::string_view program) { return std::string(program) + " 1.2.3\n"; },
    .write_failed =
        [](const std::string& program, int error) {
          write_error(program + ": cannot write: " + std::strerror(error) + "\n");
        },
    .write_failed_status = 1,
    .run =
        [](const std::string& program, const FakeCommandLine&) {
          write_out("ran " + program + "\n");
          return 5;
        },
};

struct PreambleCase {
  const char* name;
  std::vector<std::string> argv;
  const char* stdout_path;  // null: a pipe
  int status;
  std::string out;
  std::string err;
};

const PreambleCase kPreambleCases[] = {
    {"UsageErrorHasTheUsageStatus",
     {"/usr/bin/fake", "--bad"},
     nullptr,
     64,
     "",
     "usage: fake\nfake: error: unrecognized arguments: --bad\n"},
    {"HelpWrittenWhole", {"/usr/bin/fake", "--help", "--bad"}, nullptr, 0, "help of fake\n", ""},
    {"VersionWrittenWhole", {"fake", "--version"}, nullptr, 0, "fake 1.2.3\n", ""},
    {"HelpToAFullDisk",
     {"fake", "--help"},
     "/dev/full",
     1,
     "",
     "fake: cannot write: No space left on device\n"},
    {"VersionToAFullDisk",
     {"fake", "--version"},
     "/dev/full",
     1,
     "",
     "fake: cannot write: No space left on device\n"},
    {"RunIsTheProgramsOwn", {"/opt/fake"}, nullptr, 5, "ran fake\n", ""},
    {"NoArgvZeroTakesTheFallbackName", {}, nullptr, 5, "ran fake-program\n", ""},
};

void PrintTo(const PreambleCase& c, std::ostream* os) {
  *os << c.name;
}

class Preamble : public testing::TestWithParam<PreambleCase> {};

TEST_P(Preamble, EndsWithItsStatusAndOutputs) {
  const PreambleCase& c = GetParam();
  ChildEnd end = run_in_child([&c] { return run_preamble(kFakePreamble, c.argv); }, c.stdout_path);
  EXPECT_EQ(end.status, c.status);
  EXPECT_EQ(end.out, c.out);
  EXPECT_EQ(end.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, Preamble, testing::ValuesIn(kPreambleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
