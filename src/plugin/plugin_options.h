#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "common/result.h"
#include "plugin/plugin_state.h"

namespace zun3 {

struct PluginOptions {
  std::string base_url{kDefaultBaseUrl};
  // -t: the whole check, start to line written; infinite: no bound.
  double seconds = 10;
  // -w and -c (seconds), -C (days) and the state of -t SECONDS:STATE.
  PluginThresholds thresholds;
  // --ca-cert: the one bundle trusted, in place of the system's.
  std::optional<std::string> ca_cert;
};

struct PluginCommandLine {
  enum class Action { check, help, version };
  Action action = Action::check;
  PluginOptions options;
};

// Reads the plugin's arguments after the program name with read_options:
// -u/--url URL, -t/--timeout SECONDS[:STATE], -w/--warning SECONDS,
// -c/--critical SECONDS, -C/--certificate WARN[,CRIT] (days), --ca-cert FILE,
// -h/--help, -V/--version; the last repeat wins; reading stops at -h or -V.
// The timeout must be more than zero; STATE is OK, WARNING, CRITICAL or
// UNKNOWN in any case, or 0 to 3. Seconds and days are finite and 0 or more.
// A usage error is one line.
Result<PluginCommandLine> parse_plugin_command_line(const std::vector<std::string>& args);

// "Usage: <program> [-u URL] [-t SECONDS[:STATE]] [-w SECONDS] [-c SECONDS]
// [-C WARN[,CRIT]] [--ca-cert FILE]", on one line.
std::string plugin_usage_line(std::string_view program);
std::string plugin_help_text(std::string_view program, std::string_view version);
std::string plugin_version_text(std::string_view program, std::string_view version);

}  // namespace zun3
