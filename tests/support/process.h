#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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

// A fake daemon child on a kernel-chosen loopback port, which exits by itself
// after two minutes at most. Check ok() before use: when it fails to start the
// current test has already been marked failed.
class FakeDaemon {
 public:
  explicit FakeDaemon(const std::string& scenario = "healthy",
                      const std::vector<std::string>& extra_args = {});
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  bool ok() const { return port_ != 0; }
  const std::string& url() const { return url_; }  // "http://127.0.0.1:PORT"
  int port() const { return port_; }

  // Stops the daemon and returns the "request METHOD TARGET" lines it
  // printed, in order. Later calls return the same lines.
  std::vector<std::string> requests();

  // SIGTERM, then waits for the exit while collecting the rest of its output.
  // Returns its exit code; does nothing after the first call.
  int stop();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int exit_code_ = -1;
  std::string url_;
  int port_ = 0;
  std::string output_;  // stdout after the "listening on" line
};

// A listening socket (close-on-exec) on 127.0.0.1 and its kernel-chosen
// port, or -1 after marking the current test failed.
int loopback_listener(int& port);

// A loopback port nothing listens on (bound, read and released at once).
int unused_loopback_port();

}  // namespace zun3::e2e
