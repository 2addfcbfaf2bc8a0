#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "common/result.h"

namespace zun3 {

struct Options {
  ProbeOptions probe;
  bool json = false;
};

struct CommandLine {
  Options options;
  bool help = false;
};

// The doctor's command line, read by read_options: --base-url, --timeout,
// --json, -h/--help; the last repeat wins, and reading stops at -h.
Result<CommandLine> parse_command_line(const std::vector<std::string>& args);

// "usage: <program> [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]"
std::string usage_line(std::string_view program);
std::string help_text(std::string_view program);

}  // namespace zun3
