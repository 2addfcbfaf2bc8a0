/*
 * Reads the textfile writer's command line in two passes and builds its usage, help and version
 * texts. read_options first splits the arguments by the option table; the loop then gives each
 * option to read_probe_option and to a switch for this program's own ids. The output name is
 * judged last, once the loop has settled which one counts. Errors from either pass come back as a
 * Failure.
 */
#include "textfile/textfile_options.h"

#include "common/url_password.h"

namespace zun3 {
namespace {

enum TextfileOption { kDeadline, kOutput, kHelp, kVersion };

// Only --help has a short form among the entries spelled out here. ends_reading marks the two
// options after which nothing more is read.
const OptionDef kTextfileOptions[] = {
    kBaseUrlOption,
    kTimeoutOption,
    {.long_name = "deadline", .takes_value = true, .id = kDeadline},
    {.long_name = "output", .takes_value = true, .id = kOutput},
    {.long_name = "help", .short_name = 'h', .ends_reading = true, .id = kHelp},
    {.long_name = "version", .ends_reading = true, .id = kVersion},
};

constexpr std::string_view kTextfileSuffix = ".prom";

}  // namespace

Result<TextfileCommandLine> parse_textfile_command_line(const std::vector<std::string>& args) {
  Result<std::vector<GivenOption>> given = read_options(args, kTextfileOptions);
  if (!given) {
    return Failure{given.error()};
  }
  TextfileCommandLine result;
  TextfileOptions& options = result.options;
  // Held back until the loop ends, so only the last --output is checked: a.txt followed by b.prom
  // is accepted.
  std::optional<GivenOption> output;
  for (const GivenOption& option : *given) {
    if (Result<void> read = read_probe_option(option, options.probe); !read) {
      return Failure{read.error()};
    }
    switch (option.id) {
      case kDeadline: {
        Result<double> seconds = real_value(option);
        if (!seconds) {
          return Failure{seconds.error()};
        }
        // Written as a negation so that NaN is refused as well; infinity passes and means no
        // bound.
        if (!(*seconds > 0)) {
          return Failure{"argument --deadline: the deadline must be more than zero seconds: '" +
                         hide_password(option.value) + "'"};
        }
        options.deadline = *seconds;
        break;
      }
      case kOutput: output = option; break;
      // Returning here skips the file name check below, so a bad --output before --help still
      // shows the help.
      case kHelp: result.action = TextfileCommandLine::Action::help; return result;
      case kVersion: result.action = TextfileCommandLine::Action::version; return result;
      default: break;
    }
  }
  if (output) {
    if (output->value.empty()) {
      return Failure{"argument --output: expected a file name"};
    }
    std::string_view name = output->value;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name stays. For
    // "/tmp/a.prom" the slash is at 4 and five characters go, leaving "a.prom".
    name.remove_prefix(name.rfind('/') + 1);
    // A bare ".prom" is refused, and so is a path ending in a slash, whose name is empty.
    if (!name.ends_with(kTextfileSuffix) || name == kTextfileSuffix) {
      return Failure{"argument --output: node_exporter reads only files named *.prom: '" +
                     hide_password(output->value) + "'"};
    }
    options.output = output->value;
  }
  return result;
}

std::string textfile_usage_line(std::string_view program) {
  return "usage: " + std::string(program) +
         " [-h] [--version] [--base-url BASE_URL] [--timeout TIMEOUT] [--deadline SECONDS] "
         "[--output FILE]";
}

// The default file name comes from kDefaultTextfile, but the 30 is typed here and has to follow
// kDefaultDeadline.
std::string textfile_help_text(std::string_view program) {
  return textfile_usage_line(program) +
         "\n"
         "\n"
         "Checks a ZUN-3 daemon as zun3-doctor does and writes the verdict as a\n"
         "node_exporter textfile (Prometheus text format), replacing FILE atomically\n"
         "\n"
         "options:\n"
         "  -h, --help           show this help message and exit\n"
         "  --version            show the version and exit\n" +
         probe_options_help() +
         "  --deadline SECONDS   seconds the whole run may take; probes it cuts fail\n"
         "                       (default: 30)\n"
         "  --output FILE        the textfile to write, named *.prom (default:\n"
         "                       " +
         std::string(kDefaultTextfile) + ")\n";
}

std::string textfile_version_text(std::string_view program) {
  return std::string(program) + " (zun3-doctor) " ZUN3_VERSION "\n";
}

}  // namespace zun3
