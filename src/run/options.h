#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zun3 {

inline constexpr std::string_view kDefaultBaseUrl = "http://127.0.0.1:9095";

struct Options {
  std::string base_url{kDefaultBaseUrl};
  double timeout = 5.0;
  bool json = false;
};

struct CommandLine {
  Options options;
  bool help = false;
};

// Reads the arguments after the program name, as getopt_long does: long
// options by any unambiguous prefix, "--opt=value" or "--opt value", the last
// repeat wins. A usage error is one line; an argument it quotes shows a
// password in it as "***".
Result<CommandLine> parse_command_line(const std::vector<std::string>& args);

// "usage: <program> [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]"
std::string usage_line(std::string_view program);
std::string help_text(std::string_view program);

// Reads a real number the way the command line takes it: "5", "-1", "1e-3",
// "inf", "nan", with optional surrounding blanks and sign; locale-independent.
std::optional<double> parse_real(std::string_view text);

}  // namespace zun3
