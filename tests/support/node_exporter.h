#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/process.h"

namespace zun3::e2e {

// Debian's prometheus-node-exporter as a child with only its textfile
// collector, reading `directory`, on a kernel-chosen port of 127.0.0.1. It
// is stopped (SIGTERM, then SIGKILL after ten seconds) when this goes. Check
// ok() before use: when it fails to start the current test has already been
// marked failed.
class NodeExporter {
 public:
  explicit NodeExporter(const std::string& directory);
  ~NodeExporter();
  NodeExporter(const NodeExporter&) = delete;
  NodeExporter& operator=(const NodeExporter&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }

  // The body of GET /metrics, or "" after marking the current test failed.
  std::string scrape();

  // Returns its exit code; does nothing after the first call.
  int stop();

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
  int exit_code_ = -1;
  int port_ = 0;
  std::string log_;
};

// `promtool check metrics` on the textfile `file`, as Prometheus' own
// linter reads it.
RunResult promtool_check_metrics(const std::string& file);

// One sample line of the text exposition format, its label values unescaped.
struct Sample {
  std::string name;
  std::map<std::string, std::string> labels;
  std::string value;
};

// The samples of an exposition text (comments skipped), or nothing after
// marking the current test failed on a line that does not read.
std::vector<Sample> parse_samples(const std::string& text);

}  // namespace zun3::e2e
