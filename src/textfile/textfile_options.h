#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "common/result.h"

namespace zun3 {

// Where Debian's prometheus-node-exporter reads textfiles from.
inline constexpr std::string_view kDefaultTextfile =
    "/var/lib/prometheus/node-exporter/zun3_doctor.prom";

// Seconds the whole run may take by default: well within the minute of the
// timer that starts it, with room to write the file.
inline constexpr double kDefaultDeadline = 30;

struct TextfileOptions {
  ProbeOptions probe;
  double deadline = kDefaultDeadline;  // +infinity: no bound
  std::string output{kDefaultTextfile};
};

struct TextfileCommandLine {
  enum class Action { write, help, version };
  Action action = Action::write;
  TextfileOptions options;
};

// The doctor's --base-url, --timeout and -h/--help, read as the doctor reads
// them; --version; --deadline SECONDS, more than zero; --output FILE, whose
// name ends in ".prom" as node_exporter's textfile collector requires.
Result<TextfileCommandLine> parse_textfile_command_line(const std::vector<std::string>& args);

// "usage: <program> [-h] [--version] [--base-url BASE_URL] [--timeout TIMEOUT]
// [--deadline SECONDS] [--output FILE]"
std::string textfile_usage_line(std::string_view program);
std::string textfile_help_text(std::string_view program);
std::string textfile_version_text(std::string_view program);

}  // namespace zun3
