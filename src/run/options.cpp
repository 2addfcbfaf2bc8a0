#include "run/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <utility>

#include "probe/url_password.h"

namespace zun3 {
namespace {

// getopt_long's values: the shared options, then the extra ones from
// kFirstExtra on, clear of every short option character.
enum OptionId { kBaseUrl = 1, kTimeout, kHelp = 'h', kFirstExtra = 256 };

std::vector<struct option> long_options(std::span<const ExtraOption> extra) {
  std::vector<struct option> options = {
      {"base-url", required_argument, nullptr, kBaseUrl},
      {"timeout", required_argument, nullptr, kTimeout},
  };
  for (size_t i = 0; i < extra.size(); ++i) {
    options.push_back({extra[i].name, extra[i].takes_value ? required_argument : no_argument,
                       nullptr, kFirstExtra + static_cast<int>(i)});
  }
  options.push_back({"help", no_argument, nullptr, kHelp});
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

const struct option* find_option(const std::vector<struct option>& options, int id) {
  for (const auto& o : options) {
    if (o.name != nullptr && o.val == id) {
      return &o;
    }
  }
  return nullptr;
}

const ExtraOption kDoctorOptions[] = {{"json", false}};

}  // namespace

std::optional<double> parse_real(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') {
    return std::nullopt;
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range) {
    // Too large is infinite, too small is zero; strtod rounds the same way.
    // No locale is ever set, so strtod reads '.' as the decimal point.
    value = std::strtod(std::string(text).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string program_name(const std::vector<std::string>& argv, std::string_view fallback) {
  if (argv.empty() || argv[0].empty()) {
    return std::string(fallback);
  }
  size_t slash = argv[0].rfind('/');
  return slash == std::string::npos ? argv[0] : argv[0].substr(slash + 1);
}

std::string usage_line(std::string_view program) {
  return "usage: " + std::string(program) +
         " [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]";
}

std::string probe_options_help() {
  return "  --base-url BASE_URL  base URL of the daemon (default: " + std::string(kDefaultBaseUrl) +
         ")\n"
         "  --timeout TIMEOUT    seconds to wait for the connection and for each piece of\n"
         "                       data from the daemon (default: 5.0)\n";
}

std::string help_text(std::string_view program) {
  return usage_line(program) +
         "\n"
         "\n"
         "ZUN-3 Time Contract diagnostic tool\n"
         "\n"
         "options:\n"
         "  -h, --help           show this help message and exit\n" +
         probe_options_help() + "  --json               write the report as JSON instead of text\n";
}

GetoptArguments getopt_arguments(const std::vector<std::string>& args) {
  GetoptArguments arguments;
  arguments.storage.reserve(args.size() + 1);
  arguments.storage.emplace_back("zun3");
  arguments.storage.insert(arguments.storage.end(), args.begin(), args.end());
  for (std::string& s : arguments.storage) {
    arguments.argv.push_back(s.data());
  }
  arguments.argv.push_back(nullptr);
  return arguments;
}

Result<ParsedArguments> parse_arguments(const std::vector<std::string>& args,
                                        std::span<const ExtraOption> extra) {
  ParsedArguments result;
  result.extra.resize(extra.size());
  std::vector<struct option> options = long_options(extra);
  GetoptArguments arguments = getopt_arguments(args);
  std::vector<char*>& argv = arguments.argv;
  const int argc = arguments.argc();

  optind = 0;  // full reinitialisation of getopt's state
  opterr = 0;  // our own messages
  for (;;) {
    int c = getopt_long(argc, argv.data(), ":h", options.data(), nullptr);
    if (c == -1) {
      break;
    }
    // The argument getopt just looked at, for messages (argv is permuted).
    // Messages quote arguments through hide_password: a misspelt option or a
    // stray argument may be a base URL with its password.
    std::string current = optind > 0 && optind <= argc ? argv[static_cast<size_t>(optind - 1)] : "";
    if (c >= kFirstExtra) {
      result.extra[static_cast<size_t>(c - kFirstExtra)] = optarg != nullptr ? optarg : "";
      continue;
    }
    switch (c) {
      case kHelp: result.help = true; return result;
      case kBaseUrl: result.base_url = optarg; break;
      case kTimeout:
        if (auto value = parse_real(optarg)) {
          result.timeout = *value;
        } else {
          return Failure{"argument --timeout: invalid float value: '" + hide_password(optarg) +
                         "'"};
        }
        break;
      case ':':
        return Failure{"argument --" + std::string(find_option(options, optopt)->name) +
                       ": expected one argument"};
      default: {  // '?'
        const struct option* known = find_option(options, optopt);
        if (known != nullptr && known->has_arg == no_argument && current.starts_with("--")) {
          return Failure{"argument --" + std::string(known->name) +
                         ": ignored explicit argument in '" + hide_password(current) + "'"};
        }
        if (optopt != 0) {
          return Failure{"unrecognized arguments: -" + std::string(1, static_cast<char>(optopt))};
        }
        return Failure{"unrecognized or ambiguous option: " + hide_password(current)};
      }
    }
  }
  if (optind < argc) {
    std::string rest;
    for (int i = optind; i < argc; ++i) {
      rest += (rest.empty() ? "" : " ") + hide_password(argv[static_cast<size_t>(i)]);
    }
    return Failure{"unrecognized arguments: " + rest};
  }
  return result;
}

Result<CommandLine> parse_command_line(const std::vector<std::string>& args) {
  Result<ParsedArguments> parsed = parse_arguments(args, kDoctorOptions);
  if (!parsed) {
    return Failure{parsed.error()};
  }
  CommandLine result;
  result.help = parsed->help;
  result.options.base_url = std::move(parsed->base_url);
  result.options.timeout = parsed->timeout;
  result.options.json = parsed->extra[0].has_value();
  return result;
}

}  // namespace zun3
