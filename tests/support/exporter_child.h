#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zun3::e2e {

// The longest an exporter of the tests lives, whatever happens to the test.
constexpr int kExporterLifetime = 120;

// An answer of the exporter's, read whole.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request to 127.0.0.1:`port`, sent at once; its answer read later, so
// that a test can hold several in flight.
class Request {
 public:
  Request(int port, const std::string& method, const std::string& target,
          const std::vector<std::string>& headers = {});
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // The answer, read to the connection's end within `seconds`; a status of
  // 0 (and a failed test) when none came whole.
  Answer answer(double seconds = 30);

 private:
  int fd_ = -1;
};

Answer get(int port, const std::string& target, const std::vector<std::string>& headers = {});

// The real exporter on 127.0.0.1:0 with `config` as its configuration file,
// under `timeout --foreground`, which forwards each of the test's signals to
// it alone (without --foreground, timeout ignores a signal once it has
// forwarded it to its process group) and ends it after kExporterLifetime
// seconds at most.
class Exporter {
 public:
  explicit Exporter(const std::string& config, const std::vector<std::string>& extra_args = {});
  ~Exporter() { stop(); }
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  const std::string& config_path() const { return config_; }
  const TempDir& dir() const { return dir_; }

  // Standard error so far.
  const std::string& log();

  // Waits up to `seconds` for `text` on standard error.
  bool log_shows(const std::string& text, double seconds = 10);

  void signal(int number);

  // SIGTERM, then the exit code, waiting for it; does nothing after the
  // first call.
  int stop();

  // Waits for the exit after a signal the test sent.
  std::optional<int> wait(double seconds);

 private:
  TempDir dir_;
  std::string config_;
  pid_t pid_ = -1;
  int err_fd_ = -1;
  int exit_code_ = -1;
  int port_ = 0;
  std::string log_;
};

}  // namespace zun3::e2e
