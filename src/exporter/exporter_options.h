#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "exporter/listen_address.h"
#include "exporter/scrape_deadline.h"

namespace zun3 {

inline constexpr std::string_view kDefaultConfigFile = "/etc/zun3-doctor/exporter.yml";

// The most runners --probe.concurrency may ask for.
inline constexpr std::size_t kMaxRunners = 10000;

// The server's limits by default, and the most --web.max-connections and
// --web.read-header-timeout may ask for.
inline constexpr std::size_t kDefaultMaxConnections = 512;
inline constexpr std::size_t kMaxConnections = 65536;
inline constexpr double kDefaultHeaderTimeout = 10;
inline constexpr double kMaxHeaderTimeout = 3600;

// The probes the page keeps by default, and the most --history.limit may
// ask for: each keeps its report, cut at 64 KiB (exporter/probe_history.h).
inline constexpr std::size_t kDefaultHistoryLimit = 100;
inline constexpr std::size_t kMaxHistoryLimit = 10000;

struct ExporterOptions {
  std::string config_file{kDefaultConfigFile};
  ListenAddress listen{"", 9196};
  std::string web_config_file;  // "": plain http, no password
  std::size_t max_connections = kDefaultMaxConnections;
  double header_timeout = kDefaultHeaderTimeout;  // seconds
  double timeout_offset = kDefaultTimeoutOffset;
  std::size_t concurrency = 0;  // 0: default_runner_count()
  std::size_t history_limit = kDefaultHistoryLimit;
  bool allow_any_target = false;
};

struct ExporterCommandLine {
  enum class Action { serve, help, version };
  Action action = Action::serve;
  ExporterOptions options;
};

// --config.file FILE, --web.listen-address [HOST]:PORT, --web.config.file
// FILE, --web.max-connections N (a whole number from 1 to kMaxConnections),
// --web.read-header-timeout SECONDS (above 0, at most kMaxHeaderTimeout), --timeout-offset
// SECONDS (zero or more, finite), --probe.concurrency N (a whole number
// from 1 to kMaxRunners), --history.limit N (a whole number from 0 to
// kMaxHistoryLimit), --target.allow-any, -h/--help, --version.
Result<ExporterCommandLine> parse_exporter_command_line(const std::vector<std::string>& args);

std::string exporter_usage_line(std::string_view program);
// The help text; `default_concurrency` is the default --probe.concurrency
// on this machine.
std::string exporter_help_text(std::string_view program, std::size_t default_concurrency);
std::string exporter_version_text(std::string_view program);

}  // namespace zun3
