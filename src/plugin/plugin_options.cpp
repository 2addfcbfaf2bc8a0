/*
 * Turns the plugin's arguments into PluginOptions and builds its usage, help and version texts.
 * read_options splits the arguments by the table below, then parse_plugin_command_line applies the
 * options in the order given, so a later one overwrites an earlier one. The readers for single
 * options check their numbers and states, and the first bad value ends the parse with a Failure
 * that names the option. The help text is written by hand beside the table, so a change to an
 * option has to be made in both.
 */
#include "plugin/plugin_options.h"

#include <strings.h>

#include <cmath>
#include <utility>

#include "checks/check_table.h"
#include "common/count_words.h"
#include "common/url_password.h"

namespace zun3 {
namespace {

// These ids link the table to the switch in parse_plugin_command_line. An id without a case there
// falls to the default and has no effect.
enum PluginOption { kUrl, kTimeout, kWarning, kCritical, kCertificate, kCaCert, kHelp, kVersion };

const OptionDef kPluginOptions[] = {
    {.long_name = "url", .short_name = 'u', .takes_value = true, .id = kUrl},
    {.long_name = "timeout", .short_name = 't', .takes_value = true, .id = kTimeout},
    {.long_name = "warning", .short_name = 'w', .takes_value = true, .id = kWarning},
    {.long_name = "critical", .short_name = 'c', .takes_value = true, .id = kCritical},
    {.long_name = "certificate", .short_name = 'C', .takes_value = true, .id = kCertificate},
    {.long_name = "ca-cert", .takes_value = true, .id = kCaCert},
    {.long_name = "help", .short_name = 'h', .ends_reading = true, .id = kHelp},
    {.long_name = "version", .short_name = 'V', .ends_reading = true, .id = kVersion},
};

// Quotes the option's whole value even when only a part is wrong: 5:BAD is shown in full, not just
// BAD. The value passes through hide_password because the message is meant to be displayed.
Failure bad_value(const GivenOption& option, std::string_view what) {
  return Failure{"argument " + option.name + ": " + std::string(what) + ": '" +
                 hide_password(option.value) + "'"};
}

// A number within the value, the value itself quoted when it is none.
Result<double> number_in(const GivenOption& option, std::string_view text) {
  if (std::optional<double> value = parse_real(text)) {
    return *value;
  }
  return bad_value(option, "invalid float value");
}

// Accepts a state's word in any letter case, or the single digit of its value.
std::optional<PluginState> state_named(std::string_view name) {
  static constexpr std::pair<const char*, PluginState> kStates[] = {
      {"OK", PluginState::ok},
      {"WARNING", PluginState::warning},
      {"CRITICAL", PluginState::critical},
      {"UNKNOWN", PluginState::unknown},
  };
  for (const auto& [word, state] : kStates) {
    // The lengths are compared first, since strncasecmp looks at no more than name.size()
    // characters and would otherwise take WARN for WARNING, or an empty name for any state.
    if (name.size() == std::char_traits<char>::length(word) &&
        strncasecmp(name.data(), word, name.size()) == 0) {
      return state;
    }
    // Ties the digit to the enumerator's numeric value, so renumbering PluginState would change
    // what users may type here.
    if (name.size() == 1 && name[0] == '0' + static_cast<int>(state)) {
      return state;
    }
  }
  return std::nullopt;
}

// Reads SECONDS[:STATE]. For 5:warning the colon is at 1, leaving "5" as the seconds and "warning"
// as the state. Without a colon, find gives npos and substr takes the whole value.
Result<void> read_timeout(const GivenOption& option, PluginOptions& options) {
  std::string_view value = option.value;
  size_t colon = value.find(':');
  Result<double> seconds = number_in(option, value.substr(0, colon));
  if (!seconds) {
    return Failure{seconds.error()};
  }
  // Written as a negation so that NaN, for which every comparison is false, is refused along with
  // zero and negatives.
  if (!(*seconds > 0)) {
    return bad_value(option, "the timeout must be more than zero seconds");
  }
  options.seconds = *seconds;
  // Set afresh each time, so that a -t without a state does not keep the state of an earlier -t.
  options.thresholds.timeout_state = PluginState::critical;
  if (colon != std::string_view::npos) {
    std::optional<PluginState> state = state_named(value.substr(colon + 1));
    // A colon with nothing after it ends here too, as an empty name matches no state.
    if (!state) {
      return bad_value(option, "the state after ':' must be OK, WARNING, CRITICAL or UNKNOWN");
    }
    options.thresholds.timeout_state = *state;
  }
  return {};
}

Result<double> finite_amount(const GivenOption& option, std::string_view text,
                             std::string_view what) {
  Result<double> amount = number_in(option, text);
  // A failure from number_in skips this test and is returned as it is. Zero is allowed; NaN fails
  // the comparison, and infinity fails isfinite.
  if (amount && !(*amount >= 0 && std::isfinite(*amount))) {
    return bad_value(option, what);
  }
  return amount;
}

// Reads WARN[,CRIT]. For 30,7 the comma is at 2, giving 30 warning days and 7 critical days.
Result<void> read_certificate_days(const GivenOption& option, CertificateThresholds& days) {
  constexpr std::string_view kWhat = "the days must be finite numbers, 0 or more";
  std::string_view value = option.value;
  size_t comma = value.find(',');
  Result<double> warning = finite_amount(option, value.substr(0, comma), kWhat);
  if (!warning) {
    return Failure{warning.error()};
  }
  // Clears the critical days as well, so WARN alone leaves no critical threshold behind from an
  // earlier -C. If CRIT then proves bad, `days` has already changed, but the caller returns the
  // failure and drops its options.
  days = {*warning, std::nullopt};
  if (comma != std::string_view::npos) {
    Result<double> critical = finite_amount(option, value.substr(comma + 1), kWhat);
    if (!critical) {
      return Failure{critical.error()};
    }
    days.critical_days = *critical;
  }
  return {};
}

// One option of the help: its names, then its description from column 32,
// on the next line when the names leave no two spaces before it.
std::string help_entry(std::string_view names, std::string_view description) {
  constexpr size_t kColumn = 32;
  std::string out = "  " + std::string(names);
  // "  -h, --help" is 12 characters long and gets 20 spaces. "  -t, --timeout SECONDS[:STATE]" is
  // 31, which leaves no room for two spaces, so its description starts on the next line.
  out += out.size() + 2 <= kColumn ? std::string(kColumn - out.size(), ' ')
                                   : "\n" + std::string(kColumn, ' ');
  for (char c : description) {
    out += c;
    // Continuation lines are indented to the same column. A description should not end in a line
    // feed, or a line of spaces would follow it.
    if (c == '\n') {
      out += std::string(kColumn, ' ');
    }
  }
  return out + "\n";
}

}  // namespace

// Has no final line feed; plugin_help_text adds its own after it.
std::string plugin_usage_line(std::string_view program) {
  return "Usage: " + std::string(program) +
         " [-u URL] [-t SECONDS[:STATE]] [-w SECONDS] [-c SECONDS] [-C WARN[,CRIT]]"
         " [--ca-cert FILE]";
}

// The default URL and the number of checks come from constants, but the 10 seconds and the default
// CRITICAL are plain text here and must be kept in step with the code that sets them.
std::string plugin_help_text(std::string_view program, std::string_view version) {
  return plugin_version_text(program, version) +
         "\n"
         "Checks a ZUN-3 daemon for a monitoring system: runs the doctor's " +
         count_in_words(kCheckCount) +
         "\n"
         "checks and prints a status line with performance data, then one line\n"
         "per check.\n"
         "\n" +
         plugin_usage_line(program) +
         "\n"
         "\n"
         "Options:\n" +
         help_entry("-h, --help", "print this help and exit") +
         help_entry("-V, --version", "print the version and exit") +
         help_entry("-u, --url URL",
                    "base URL of the daemon\n(default: " + std::string(kDefaultBaseUrl) + ")") +
         help_entry("-t, --timeout SECONDS[:STATE]",
                    "bound on the whole check (default: 10); when it\n"
                    "runs out the state is STATE (default: CRITICAL)") +
         help_entry("-w, --warning SECONDS", "WARNING when the check takes longer") +
         help_entry("-c, --critical SECONDS", "CRITICAL when the check takes longer") +
         help_entry("-C, --certificate WARN[,CRIT]",
                    "WARNING (CRITICAL) when a certificate the\n"
                    "daemon presents has fewer than WARN (CRIT) days\n"
                    "left; expired or not yet valid is CRITICAL") +
         help_entry("--ca-cert FILE",
                    "trust the certificates in FILE (PEM) in place\n"
                    "of the system's") +
         "\n"
         "Exit status: 0 OK, 1 WARNING, 2 CRITICAL (a check fails, the daemon is\n"
         "unreachable, a certificate or the time is past its threshold, or the\n"
         "time ran out), 3 UNKNOWN (usage or internal error).\n";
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
    switch (option.id) {
      // Returns at once, so options after --help are not examined by this loop, while a bad value
      // before it is reported instead of the help.
      case kHelp: result.action = PluginCommandLine::Action::help; return result;
      case kVersion: result.action = PluginCommandLine::Action::version; return result;
      case kUrl: options.base_url = option.value; break;
      case kTimeout: {
        if (Result<void> read = read_timeout(option, options); !read) {
          return Failure{read.error()};
        }
        break;
      }
      case kWarning:
      case kCritical: {
        Result<double> seconds =
            finite_amount(option, option.value, "the seconds must be a finite number, 0 or more");
        if (!seconds) {
          return Failure{seconds.error()};
        }
        // -w and -c share the same checks and differ only in the field they set. Each is stored by
        // itself, so giving one leaves the other as it was.
        ResponseTimeThresholds& time = options.thresholds.response_time;
        (option.id == kWarning ? time.warning_seconds : time.critical_seconds) = *seconds;
        break;
      }
      case kCertificate: {
        if (Result<void> read = read_certificate_days(option, options.thresholds.certificate);
            !read) {
          return Failure{read.error()};
        }
        break;
      }
      case kCaCert:
        // Only an empty name is refused at this point; the file itself is not opened here.
        if (option.value.empty()) {
          return bad_value(option, "the file name is empty");
        }
        options.ca_cert = option.value;
        break;
      default: break;
    }
  }
  return result;
}

}  // namespace zun3
