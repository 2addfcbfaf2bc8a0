#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

// The plumbing under run_program, the fake daemon and the terminal runner:
// starting a child, reading its output, waiting for it within a deadline.
namespace zun3::e2e {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(double seconds);

// Starts `binary` (argv[0] is `name`) with stdin from /dev/null, stdout on
// `out_fd` and stderr on `err_fd` (-1: inherited), and no proxy in its
// environment. The caller closes its copies of `out_fd` and `err_fd`; keep
// them close-on-exec so no other child inherits them. Returns -1 (and the
// current test has failed) when it cannot fork.
pid_t start_child(const std::string& binary, const std::string& name,
                  const std::vector<std::string>& args, int out_fd, int err_fd);

// Appends what is readable on `fd` to `sink`; false at its end. The master
// side of a pseudo-terminal ends with EIO once the last holder of the slave
// closes it.
bool drain(int fd, std::string& sink);

// Reads each descriptor into its sink until all end or `deadline` passes,
// then closes them. False on timeout.
bool collect(std::vector<std::pair<int, std::string*>> sources, Clock::time_point deadline);

// The child's exit code (128 + the signal's number when a signal ended it),
// or nothing if it is still running at `deadline`.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline);

// SIGKILL, then reaps the child; returns its exit code.
int kill_and_reap(pid_t pid);

// Ends a child the test started: SIGTERM, then reads `fd` into `sink` to its
// end and closes it (nothing when `fd` is -1), and waits for the exit, all
// within 10 s; a child still running then is killed and the test marked
// failed, naming it `what`. Returns its exit code.
int end_child(pid_t pid, int fd, std::string& sink, const std::string& what);

// Runs `binary` to its end with stdout on `child_out` and stderr on a pipe,
// reading `parent_out` (the other end of the child's stdout) into `out`.
// Takes both descriptors. Past `limit_seconds` the child is killed and the
// current test fails.
RunResult run_child(const std::string& binary, const std::string& name,
                    const std::vector<std::string>& args, double limit_seconds, int child_out,
                    int parent_out);

}  // namespace zun3::e2e
