#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/verdict.h"
#include "cli/command_line.h"
#include "common/result.h"

namespace zun3 {

struct PluginOptions {
  ProbeOptions probe;  // -u and -t, the timeout as the doctor's --timeout
  CertificateThresholds certificate;
};

struct PluginCommandLine {
  enum class Action { check, help, version };
  Action action = Action::check;
  PluginOptions options;
};

// Reads the plugin's arguments after the program name with read_options:
// -u/--url URL, -t/--timeout SECONDS, -w/--cert-warning DAYS,
// -c/--cert-critical DAYS (zero or more), -h/--help, -V/--version; the last
// repeat wins; reading stops at -h or -V. The timeout is read as the doctor
// reads it and must be more than zero. A usage error is one line.
Result<PluginCommandLine> parse_plugin_command_line(const std::vector<std::string>& args);

// "Usage: <program> [-u URL] [-t SECONDS] [-w DAYS] [-c DAYS]"
std::string plugin_usage_line(std::string_view program);
std::string plugin_help_text(std::string_view program, std::string_view version);
std::string plugin_version_text(std::string_view program, std::string_view version);

}  // namespace zun3
