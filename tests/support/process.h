#pragma once

#include <string>
#include <vector>

// Running the programs under test, or any program, to their end.
namespace zun3::e2e {

struct RunResult {
  int exit_code;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
  double seconds;  // wall time from start to exit
};

// Runs `binary` with `args` (argv[0] is `name`) and stdin from /dev/null,
// capturing both output streams. Past `limit_seconds` the process is killed
// and the current test fails.
RunResult run_program(const std::string& binary, const std::string& name,
                      const std::vector<std::string>& args, double limit_seconds);

// run_program for the doctor under test.
RunResult run_doctor(const std::vector<std::string>& args, double limit_seconds = 60);

// Runs `command` (a program's path, then its arguments) through env, with
// SSL_CERT_DIR and SSL_CERT_FILE taken out of the environment and `trust`
// (e.g. "SSL_CERT_FILE=root.pem", none at all) put in: only what the test
// names is trusted beside OpenSSL's built-in locations.
RunResult run_trusting(const std::vector<std::string>& trust,
                       const std::vector<std::string>& command, double limit_seconds = 60);

}  // namespace zun3::e2e
