/*
 * Turns a monitoring plugin's arguments into a PluginCommandLine and builds its usage, help and
 * version texts. parse_plugin_command_line runs getopt_long over a table whose ids are the short
 * letters, so -t and --timeout meet in one case. The first bad argument ends the reading with a
 * one-line Failure. getopt keeps its position in globals, so two calls must not overlap.
 */
#include "run/plugin_options.h"

#include <getopt.h>

#include <cmath>

#include "probe/url_password.h"
#include "run/options.h"

namespace zun3 {
namespace {

// With a null flag field getopt_long returns the last field, which must match a letter in the
// option string and a case in the switch. The all-zero entry ends the table.
const struct option kLongOptions[] = {
    {"url", required_argument, nullptr, 'u'},
    {"timeout", required_argument, nullptr, 't'},
    {"cert-warning", required_argument, nullptr, 'w'},
    {"cert-critical", required_argument, nullptr, 'c'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Gives both spellings, so 'w' becomes "-w/--cert-warning". The null test skips the table's end
// marker, and an id not in the table gives the letter alone.
std::string option_name(int id) {
  for (const auto& o : kLongOptions) {
    if (o.name != nullptr && o.val == id) {
      return "-" + std::string(1, static_cast<char>(id)) + "/--" + o.name;
    }
  }
  return "-" + std::string(1, static_cast<char>(id));
}

}  // namespace

std::string plugin_usage_line(std::string_view program) {
  return "Usage: " + std::string(program) + " [-u URL] [-t SECONDS] [-w DAYS] [-c DAYS]";
}

// The default URL comes from its constant, but the 5.0 is typed here and has to follow
// PluginOptions::timeout.
std::string plugin_help_text(std::string_view program, std::string_view version) {
  return plugin_version_text(program, version) +
         "\n"
         "Checks a ZUN-3 daemon for a monitoring system: runs the doctor's nine\n"
         "checks and prints one status line with performance data.\n"
         "\n" +
         plugin_usage_line(program) +
         "\n"
         "\n"
         "Options:\n"
         "  -h, --help            print this help and exit\n"
         "  -V, --version         print the version and exit\n"
         "  -u, --url URL         base URL of the daemon (default: " +
         std::string(kDefaultBaseUrl) +
         ")\n"
         "  -t, --timeout SECONDS seconds to wait for the connection and for each piece\n"
         "                        of data from the daemon (default: 5.0)\n"
         "  -w, --cert-warning DAYS  WARNING when a certificate the daemon presents\n"
         "                        expires within DAYS days (default: none)\n"
         "  -c, --cert-critical DAYS  CRITICAL when one expires within DAYS days\n"
         "                        (default: none; an expired certificate is CRITICAL)\n"
         "\n"
         "Exit status: 0 OK (every check passes), 1 WARNING (a check warns),\n"
         "2 CRITICAL (a check fails), 3 UNKNOWN (usage or internal error).\n";
}

std::string plugin_version_text(std::string_view program, std::string_view version) {
  return std::string(program) + " (zun3-doctor) " + std::string(version) + "\n";
}

Result<PluginCommandLine> parse_plugin_command_line(const std::vector<std::string>& args) {
  PluginCommandLine result;
  // PluginOptions gives base_url no default, so it is set before a -u can replace it.
  result.options.base_url = kDefaultBaseUrl;
  GetoptArguments arguments = getopt_arguments(args);
  std::vector<char*>& argv = arguments.argv;
  const int argc = arguments.argc();

  optind = 0;  // full reinitialisation of getopt's state
  opterr = 0;  // our own messages
  for (;;) {
    // The leading colon makes a missing value come back as ':' rather than '?', which gives it a
    // message of its own.
    int c = getopt_long(argc, argv.data(), ":u:t:w:c:hV", kLongOptions, nullptr);
    if (c == -1) {
      break;
    }
    // The argument getopt just looked at (argv is permuted), through
    // hide_password: it may be a base URL with its password.
    std::string current = optind > 0 && optind <= argc ? argv[static_cast<size_t>(optind - 1)] : "";
    switch (c) {
      // Later arguments stay unread, but earlier ones have been checked: "-h -t abc" gives help,
      // "-t abc -h" an error.
      case 'h': result.action = PluginCommandLine::Action::help; return result;
      case 'V': result.action = PluginCommandLine::Action::version; return result;
      case 'u': result.options.base_url = optarg; break;
      case 't': {
        std::optional<double> value = parse_real(optarg);
        if (!value) {
          return Failure{"invalid timeout: '" + hide_password(optarg) + "'"};
        }
        // The negated comparison refuses NaN too, since NaN > 0 is false; infinity passes.
        if (!(*value > 0)) {
          return Failure{"the timeout must be more than zero seconds: '" + hide_password(optarg) +
                         "'"};
        }
        result.options.timeout = *value;
        break;
      }
      case 'w':
      case 'c': {
        std::optional<double> days = parse_real(optarg);
        // Zero days is accepted. Infinity, which the timeout allows, is refused here along with
        // NaN.
        if (!days || !(*days >= 0) || !std::isfinite(*days)) {
          return Failure{"invalid number of days for " + option_name(c) + ": '" +
                         hide_password(optarg) + "'"};
        }
        (c == 'w' ? result.options.cert_warning_days : result.options.cert_critical_days) = *days;
        break;
      }
      case ':': return Failure{"option " + option_name(optopt) + " requires a value"};
      default:  // '?'
        // A flag's letter gets here only when a value was joined to its long form, as in --help=x.
        if (optopt == 'h' || optopt == 'V') {
          return Failure{"option " + option_name(optopt) + " takes no value: '" +
                         hide_password(current) + "'"};
        }
        // optopt is 0 for a long option that is unknown or ambiguous. For a short one it holds the
        // letter, which is quoted instead of current: inside a cluster such as -xz optind has not
        // moved on yet.
        if (optopt != 0) {
          return Failure{"unknown option: -" + std::string(1, static_cast<char>(optopt))};
        }
        return Failure{"unknown or ambiguous option: " + hide_password(current)};
    }
  }
  // getopt_long moves operands behind the options, so "foo -t 3" has its timeout read before foo
  // is refused.
  if (optind < argc) {
    return Failure{"unexpected argument: " + hide_password(argv[static_cast<size_t>(optind)])};
  }
  return result;
}

}  // namespace zun3
