/*
 * Turns the exporter's argument list into an ExporterCommandLine, and builds the usage, help and
 * version texts. read_options splits the arguments against one table; the loop then checks the
 * values case by case and writes them over the defaults that ExporterOptions starts with. The
 * first bad value ends the parse with a Failure. The table, the enumeration, the switch and the
 * two texts describe the same options and have to change together.
 */
#include "exporter/exporter_options.h"

#include <cmath>

#include "cli/command_line.h"
#include "common/url_password.h"

namespace zun3 {
namespace {

// Positions of the rows in kExporterOptions: the switch compares option.def with these values, so
// both lists keep one order. kConfigFile is 0, the row of config.file, and kHelp is 9, the row of
// help; a row put in the middle of one list alone would send values to the wrong case.
enum ExporterOption {
  kConfigFile,
  kListenAddress,
  kWebConfigFile,
  kMaxConnectionsOption,
  kHeaderTimeout,
  kTimeoutOffset,
  kConcurrency,
  kHistoryLimit,
  kAllowAny,
  kHelp,
  kVersion
};

const OptionDef kExporterOptions[] = {
    {"config.file", 0, true},
    {"web.listen-address", 0, true},
    {"web.config.file", 0, true},
    {"web.max-connections", 0, true},
    {"web.read-header-timeout", 0, true},
    {"timeout-offset", 0, true},
    {"probe.concurrency", 0, true},
    {"history.limit", 0, true},
    {"target.allow-any", 0, false},
    {"help", 'h', false, true},
    {"version", 0, false, true},
};

}  // namespace

Result<ExporterCommandLine> parse_exporter_command_line(const std::vector<std::string>& args) {
  Result<std::vector<GivenOption>> given = read_options(args, kExporterOptions);
  if (!given) {
    return Failure{given.error()};
  }
  ExporterCommandLine result;
  ExporterOptions& options = result.options;
  // Options are taken in the order of *given, so when one stands there twice the later value
  // replaces the earlier.
  for (const GivenOption& option : *given) {
    switch (option.def) {
      case kConfigFile:
        if (option.value.empty()) {
          return Failure{"argument " + option.name + ": expected a file name"};
        }
        options.config_file = option.value;
        break;
      case kListenAddress: {
        Result<ListenAddress> address = parse_listen_address(option.value);
        if (!address) {
          // The value goes through hide_password, as in the other messages here that quote one: a
          // URL with a password may have been typed in the wrong place.
          return Failure{"argument " + option.name + ": " + address.error() + ": '" +
                         hide_password(option.value) + "'"};
        }
        options.listen = *address;
        break;
      }
      case kWebConfigFile:
        if (option.value.empty()) {
          return Failure{"argument " + option.name + ": expected a file name"};
        }
        options.web_config_file = option.value;
        break;
      case kMaxConnectionsOption: {
        std::optional<double> count = parse_real(option.value);
        // Written as !(*count >= 1) so that NaN, which fails the comparison, is refused too. The
        // upper bound also stops infinity, and floor stops fractions: 512 passes, 2.5 and 65537 do
        // not. The cast below relies on this, being undefined for a double that size_t cannot
        // hold.
        if (!count || !(*count >= 1) || *count > static_cast<double>(kMaxConnections) ||
            std::floor(*count) != *count) {
          return Failure{"argument " + option.name + ": expected a whole number from 1 to " +
                         std::to_string(kMaxConnections) + ": '" + hide_password(option.value) +
                         "'"};
        }
        options.max_connections = static_cast<std::size_t>(*count);
        break;
      }
      case kHeaderTimeout: {
        Result<double> seconds = real_value(option);
        if (!seconds) {
          return Failure{seconds.error()};
        }
        // Zero and NaN fail the first test, infinity the second. 3600 is still accepted, 3600.5 is
        // not.
        if (!(*seconds > 0) || *seconds > kMaxHeaderTimeout) {
          return Failure{"argument " + option.name + ": expected more than 0 seconds, at most " +
                         std::to_string(static_cast<int>(kMaxHeaderTimeout)) + ": '" +
                         hide_password(option.value) + "'"};
        }
        options.header_timeout = *seconds;
        break;
      }
      case kTimeoutOffset: {
        Result<double> seconds = real_value(option);
        if (!seconds) {
          return Failure{seconds.error()};
        }
        // There is no upper limit here, so infinity needs a test of its own; NaN fails the
        // comparison, and zero is allowed.
        if (!(*seconds >= 0) || std::isinf(*seconds)) {
          return Failure{"argument " + option.name +
                         ": the offset must be zero or more seconds: '" +
                         hide_password(option.value) + "'"};
        }
        options.timeout_offset = *seconds;
        break;
      }
      case kConcurrency: {
        std::optional<double> count = parse_real(option.value);
        // Zero has to stay refused, because a concurrency of 0 in ExporterOptions stands for the
        // default count. NaN and fractions are caught as for --web.max-connections.
        if (!count || !(*count >= 1) || *count > static_cast<double>(kMaxRunners) ||
            std::floor(*count) != *count) {
          return Failure{"argument " + option.name + ": expected a whole number from 1 to " +
                         std::to_string(kMaxRunners) + ": '" + hide_password(option.value) + "'"};
        }
        options.concurrency = static_cast<std::size_t>(*count);
        break;
      }
      case kHistoryLimit: {
        std::optional<double> count = parse_real(option.value);
        // Here 0 is a real choice, keeping no probes, so the range starts one lower than for the
        // other counts.
        if (!count || !(*count >= 0) || *count > static_cast<double>(kMaxHistoryLimit) ||
            std::floor(*count) != *count) {
          return Failure{"argument " + option.name + ": expected a whole number from 0 to " +
                         std::to_string(kMaxHistoryLimit) + ": '" + hide_password(option.value) +
                         "'"};
        }
        options.history_limit = static_cast<std::size_t>(*count);
        break;
      }
      case kAllowAny: options.allow_any_target = true; break;
      // Returns at once: options later in the list are not checked by this loop, while a bad value
      // before it has already returned its Failure.
      case kHelp: result.action = ExporterCommandLine::Action::help; return result;
      case kVersion: result.action = ExporterCommandLine::Action::version; return result;
      // A row of the table without a case would end here and be accepted without effect.
      default: break;
    }
  }
  return result;
}

// Ends without a newline: the help text and the usage error put their own after it.
std::string exporter_usage_line(std::string_view program) {
  return "usage: " + std::string(program) +
         " [-h] [--version] [--config.file FILE] [--web.listen-address [HOST]:PORT] "
         "[--web.config.file FILE] [--web.max-connections N] [--web.read-header-timeout SECONDS] "
         "[--timeout-offset SECONDS] [--probe.concurrency N] [--history.limit N] "
         "[--target.allow-any]";
}

// The default concurrency depends on the machine, so the caller passes it in. The 0.5 of
// --timeout-offset is typed into the text and has to be changed by hand with
// kDefaultTimeoutOffset. kDefaultHeaderTimeout goes through int, so it prints as 10, not
// 10.000000, and a fraction would be cut off.
std::string exporter_help_text(std::string_view program, std::size_t default_concurrency) {
  return exporter_usage_line(program) +
         "\n"
         "\n"
         "Checks ZUN-3 daemons as zun3-doctor does, one run per Prometheus scrape of\n"
         "/probe?target=BASE_URL[&module=NAME], and answers with the verdict's families\n"
         "\n"
         "options:\n"
         "  -h, --help           show this help message and exit\n"
         "  --version            show the version and exit\n"
         "  --config.file FILE   the modules and the targets that may be probed (default:\n"
         "                       " +
         std::string(kDefaultConfigFile) +
         ")\n"
         "  --web.listen-address [HOST]:PORT\n"
         "                       where to listen; no host: every address (default: " +
         std::string(kDefaultListenAddress) +
         ")\n"
         "  --web.config.file FILE\n"
         "                       TLS, client certificates and users' bcrypt hashes, in the\n"
         "                       format Prometheus' exporters share (default: none: plain\n"
         "                       http, no password)\n"
         "  --web.max-connections N\n"
         "                       connections open at once; one more is closed as soon as\n"
         "                       accepted (default: " +
         std::to_string(kDefaultMaxConnections) +
         ")\n"
         "  --web.read-header-timeout SECONDS\n"
         "                       the most a connection may take to send a request's head,\n"
         "                       its TLS handshake included (default: " +
         std::to_string(static_cast<int>(kDefaultHeaderTimeout)) +
         ")\n"
         "  --timeout-offset SECONDS\n"
         "                       seconds taken off Prometheus' scrape timeout for a run's\n"
         "                       deadline (default: 0.5)\n"
         "  --probe.concurrency N\n"
         "                       runs at once; a scrape finding none free before its\n"
         "                       deadline is answered 503 (default: 8 per hardware thread,\n"
         "                       at least 16: " +
         std::to_string(default_concurrency) +
         " here)\n"
         "  --history.limit N    the last probes the page at / lists with their reports;\n"
         "                       0 keeps none (default: " +
         std::to_string(kDefaultHistoryLimit) +
         ")\n"
         "  --target.allow-any   start even though the configuration names neither\n"
         "                       targets.urls nor targets.networks: any address may be\n"
         "                       probed\n";
}

// ZUN3_VERSION is joined to its neighbours at compile time, so it has to be a string literal.
std::string exporter_version_text(std::string_view program) {
  return std::string(program) + " (zun3-doctor) " ZUN3_VERSION "\n";
}

}  // namespace zun3
