#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zun3 {

struct PluginOptions {
  std::string base_url;  // the doctor's default unless -u is given
  double timeout = 5.0;  // seconds, as the doctor's --timeout
  // Days before the certificate's expiry from which it warns or is critical.
  std::optional<double> cert_warning_days;
  std::optional<double> cert_critical_days;
};

struct PluginCommandLine {
  enum class Action { check, help, version };
  Action action = Action::check;
  PluginOptions options;
};

// Reads the plugin's arguments after the program name with getopt_long:
// -u/--url URL, -t/--timeout SECONDS, -w/--cert-warning DAYS,
// -c/--cert-critical DAYS (zero or more), -h/--help, -V/--version; long options
// by any unambiguous prefix, the last repeat wins; reading stops at -h or -V. The timeout is read
// as the doctor reads it and must be more than zero. A usage error is one line; an argument it
// quotes shows a password in it as "***".
Result<PluginCommandLine> parse_plugin_command_line(const std::vector<std::string>& args);

// "Usage: <program> [-u URL] [-t SECONDS] [-w DAYS] [-c DAYS]"
std::string plugin_usage_line(std::string_view program);
std::string plugin_help_text(std::string_view program, std::string_view version);
std::string plugin_version_text(std::string_view program, std::string_view version);

}  // namespace zun3
