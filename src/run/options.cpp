#include "run/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>

#include "probe/url_password.h"

namespace zun3 {
namespace {

enum OptionId { kBaseUrl = 1, kTimeout, kJson, kHelp = 'h' };

const struct option kLongOptions[] = {
    {"base-url", required_argument, nullptr, kBaseUrl},
    {"timeout", required_argument, nullptr, kTimeout},
    {"json", no_argument, nullptr, kJson},
    {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

std::string_view long_name(int id) {
  for (const auto& o : kLongOptions) {
    if (o.name != nullptr && o.val == id) {
      return o.name;
    }
  }
  return "";
}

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

std::string usage_line(std::string_view program) {
  return "usage: " + std::string(program) +
         " [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--json]";
}

std::string help_text(std::string_view program) {
  return usage_line(program) +
         "\n"
         "\n"
         "ZUN-3 Time Contract diagnostic tool\n"
         "\n"
         "options:\n"
         "  -h, --help           show this help message and exit\n"
         "  --base-url BASE_URL  base URL of the daemon (default: " +
         std::string(kDefaultBaseUrl) +
         ")\n"
         "  --timeout TIMEOUT    seconds to wait for the connection and for each piece of\n"
         "                       data from the daemon (default: 5.0)\n"
         "  --json               write the report as JSON instead of text\n";
}

Result<CommandLine> parse_command_line(const std::vector<std::string>& args) {
  CommandLine result;
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("zun3-doctor");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  int argc = static_cast<int>(storage.size());

  optind = 0;  // full reinitialisation of getopt's state
  opterr = 0;  // our own messages
  for (;;) {
    int c = getopt_long(argc, argv.data(), ":h", kLongOptions, nullptr);
    if (c == -1) {
      break;
    }
    // The argument getopt just looked at, for messages (argv is permuted).
    // Messages quote arguments through hide_password: a misspelt option or a
    // stray argument may be a base URL with its password.
    std::string current = optind > 0 && optind <= argc ? argv[static_cast<size_t>(optind - 1)] : "";
    switch (c) {
      case kHelp: result.help = true; return result;
      case kBaseUrl: result.options.base_url = optarg; break;
      case kTimeout:
        if (auto value = parse_real(optarg)) {
          result.options.timeout = *value;
        } else {
          return Failure{"argument --timeout: invalid float value: '" + hide_password(optarg) +
                         "'"};
        }
        break;
      case kJson: result.options.json = true; break;
      case ':':
        return Failure{"argument --" + std::string(long_name(optopt)) + ": expected one argument"};
      default:  // '?'
        if (optopt == kJson || optopt == kHelp) {
          return Failure{"argument --" + std::string(long_name(optopt)) +
                         ": ignored explicit argument in '" + hide_password(current) + "'"};
        }
        if (optopt != 0) {
          return Failure{"unrecognized arguments: -" + std::string(1, static_cast<char>(optopt))};
        }
        return Failure{"unrecognized or ambiguous option: " + hide_password(current)};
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

}  // namespace zun3
