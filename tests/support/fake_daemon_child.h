#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zun3::e2e {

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
  pid_t pid() const { return pid_; }  // -1 once stopped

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

}  // namespace zun3::e2e
