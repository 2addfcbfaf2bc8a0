#include "plugin/plugin_options.h"

#include <cmath>

#include "common/url_password.h"

namespace zun3 {
namespace {

enum PluginOption { kUrl, kTimeout, kWarning, kCritical, kHelp, kVersion };

const OptionSpec kPluginOptions[] = {
    {"url", 'u', true},           {"timeout", 't', true},     {"cert-warning", 'w', true},
    {"cert-critical", 'c', true}, {"help", 'h', false, true}, {"version", 'V', false, true},
};

Failure out_of_range(const GivenOption& option, std::string_view what) {
  return Failure{"argument " + option.name + ": " + std::string(what) + ": '" +
                 hide_password(option.value) + "'"};
}

}  // namespace

std::string plugin_usage_line(std::string_view program) {
  return "Usage: " + std::string(program) + " [-u URL] [-t SECONDS] [-w DAYS] [-c DAYS]";
}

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
  Result<std::vector<GivenOption>> given = read_options(args, kPluginOptions);
  if (!given) {
    return Failure{given.error()};
  }
  PluginCommandLine result;
  PluginOptions& options = result.options;
  for (const GivenOption& option : *given) {
    switch (option.spec) {
      case kHelp: result.action = PluginCommandLine::Action::help; return result;
      case kVersion: result.action = PluginCommandLine::Action::version; return result;
      case kUrl: options.probe.base_url = option.value; break;
      case kTimeout: {
        Result<double> seconds = real_value(option);
        if (!seconds) {
          return Failure{seconds.error()};
        }
        if (!(*seconds > 0)) {
          return out_of_range(option, "the timeout must be more than zero seconds");
        }
        options.probe.timeout = *seconds;
        break;
      }
      case kWarning:
      case kCritical: {
        Result<double> days = real_value(option);
        if (!days) {
          return Failure{days.error()};
        }
        if (!(*days >= 0) || !std::isfinite(*days)) {
          return out_of_range(option, "the days must be a finite number, 0 or more");
        }
        (option.spec == kWarning ? options.certificate.warning_days
                                 : options.certificate.critical_days) = *days;
        break;
      }
      default: break;
    }
  }
  return result;
}

}  // namespace zun3
