#pragma once

#include <optional>
#include <span>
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

// An option a program adds to -h/--help, --base-url and --timeout, which
// every program that probes the daemon takes.
struct ExtraOption {
  const char* name;  // the long name, without "--"
  bool takes_value;
};

// The shared options as read, and for each extra option the value it was last
// given ("" for a switch), or nothing when it was not given.
struct ParsedArguments {
  std::string base_url{kDefaultBaseUrl};
  double timeout = 5.0;
  bool help = false;
  std::vector<std::optional<std::string>> extra;  // one per ExtraOption, in order
};

// Reads the arguments after the program name, as getopt_long does: long
// options by any unambiguous prefix, "--opt=value" or "--opt value", the last
// repeat wins; no operands. A usage error is one line; an argument it quotes
// shows a password in it as "***".
Result<ParsedArguments> parse_arguments(const std::vector<std::string>& args,
                                        std::span<const ExtraOption> extra);

// The doctor's command line: parse_arguments with --json.
Result<CommandLine> parse_command_line(const std::vector<std::string>& args);

// The program's name as invoked: argv[0] without its folder, or `fallback`.
std::string program_name(const std::vector<std::string>& argv, std::string_view fallback);

// "usage: <program> [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]"
std::string usage_line(std::string_view program);
std::string help_text(std::string_view program);

// The help lines of --base-url and --timeout, as every program's help shows
// them: options in a column of 21.
std::string probe_options_help();

// The arguments as getopt_long reads them: a program name, then `args`, then
// a null pointer. `storage` keeps the strings the pointers point into.
struct GetoptArguments {
  std::vector<std::string> storage;
  std::vector<char*> argv;
  int argc() const { return static_cast<int>(storage.size()); }
};
GetoptArguments getopt_arguments(const std::vector<std::string>& args);

// Reads a real number the way the command line takes it: "5", "-1", "1e-3",
// "inf", "nan", with optional surrounding blanks and sign; locale-independent.
std::optional<double> parse_real(std::string_view text);

}  // namespace zun3
