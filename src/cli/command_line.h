#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zun3 {

inline constexpr std::string_view kDefaultBaseUrl = "http://127.0.0.1:9095";

// Where the daemon is and how long each wait for it may take: what every
// program that probes the daemon is told.
struct ProbeOptions {
  std::string base_url{kDefaultBaseUrl};
  double timeout = 5.0;  // seconds
};

// Which of the ProbeOptions a shared option sets, if any.
enum class ProbeSetting : unsigned char { none, base_url, timeout };

// The id of a row that carries none of a program's own: a shared option,
// known by what it sets.
inline constexpr int kSharedOptionId = -1;

// One option a program takes, with the id the program knows it by, whatever
// its place in the program's list.
struct OptionDef {
  const char* long_name;  // without "--"
  char short_name = 0;    // 0: the long form only
  bool takes_value = false;
  bool ends_reading = false;  // -h, -V: what follows is not read
  ProbeSetting sets = ProbeSetting::none;
  int id = kSharedOptionId;
};

// An option as given: the index of its definition in the list and the id
// its row carries, its value ("" for a switch), and its name as given
// ("--long", or "-s") for the program's own messages; what its definition
// sets of the ProbeOptions.
struct GivenOption {
  size_t def = 0;
  std::string value;
  std::string name;
  ProbeSetting sets = ProbeSetting::none;
  int id = kSharedOptionId;
};

// Reads the arguments after the program name with getopt_long: long options
// by any unambiguous prefix, "--opt=value" or "--opt value", short options
// as "-x value" or "-xvalue"; no operands. The options come back in the order
// given, up to and including the first that ends reading. A usage error is
// one line, worded alike for every program:
//   argument NAME: expected one argument
//   argument NAME: ignored explicit argument in 'ARG'
//   unrecognized or ambiguous option: ARG
//   unrecognized arguments: ARG...
// where NAME is the option as given: "--long" (in full, however abbreviated)
// or "-s". An argument it quotes shows a password in it as "***".
Result<std::vector<GivenOption>> read_options(const std::vector<std::string>& args,
                                              std::span<const OptionDef> defs);

// Reads a real number the way the command line takes it: "5", "-1", "1e-3",
// "inf", "nan", with optional surrounding blanks and sign; locale-independent.
std::optional<double> parse_real(std::string_view text);

// The option's value as a real number, or the usage error
// "argument NAME: invalid float value: 'VALUE'".
Result<double> real_value(const GivenOption& option);

// The program's name as invoked: argv[0] without its folder, or `fallback`.
std::string program_name(const std::vector<std::string>& argv, std::string_view fallback);

// The doctor's and the textfile writer's --base-url and --timeout, wherever
// in their option lists.
inline constexpr OptionDef kBaseUrlOption = {"base-url", 0, true, false, ProbeSetting::base_url};
inline constexpr OptionDef kTimeoutOption = {"timeout", 0, true, false, ProbeSetting::timeout};

// Reads `option` into `probe` when its definition is kBaseUrlOption or
// kTimeoutOption, whatever its place in the program's list; any other leaves
// it alone.
Result<void> read_probe_option(const GivenOption& option, ProbeOptions& probe);

// The help lines of --base-url and --timeout, as the doctor and the textfile
// writer show them: options in a column of 21.
std::string probe_options_help();

}  // namespace zun3
