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

struct TextfileOptions {
  ProbeOptions probe;
  std::string output{kDefaultTextfile};
};

struct TextfileCommandLine {
  TextfileOptions options;
  bool help = false;
};

// The doctor's --base-url, --timeout and -h/--help, read as the doctor reads
// them, and --output FILE, which may not be empty.
Result<TextfileCommandLine> parse_textfile_command_line(const std::vector<std::string>& args);

// "usage: <program> [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--output FILE]"
std::string textfile_usage_line(std::string_view program);
std::string textfile_help_text(std::string_view program);

}  // namespace zun3
