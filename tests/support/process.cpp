/*
 * Runs a program to its end and returns its output, exit code and time. The doctor and env
 * variants only choose the binary and arguments for run_program().
 */
#include "support/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace zun3::e2e {

RunResult run_program(const std::string& binary, const std::string& name,
                      const std::vector<std::string>& args, double limit_seconds) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    // The exit code -1 tells a run that never started.
    return {-1, {}, {}, 0};
  }
  return run_child(binary, name, args, limit_seconds, out[1], out[0]);
}

RunResult run_doctor(const std::vector<std::string>& args, double limit_seconds) {
  return run_program(DOCTOR_BIN, "zun3-doctor", args, limit_seconds);
}

RunResult run_trusting(const std::vector<std::string>& trust,
                       const std::vector<std::string>& command, double limit_seconds) {
  // env reads its options first, then NAME=value settings, then the command, so the three groups
  // must keep this order.
  std::vector<std::string> args = {"-u", "SSL_CERT_DIR", "-u", "SSL_CERT_FILE"};
  args.insert(args.end(), trust.begin(), trust.end());
  args.insert(args.end(), command.begin(), command.end());
  return run_program("/usr/bin/env", "env", args, limit_seconds);
}

}  // namespace zun3::e2e
