#include "textfile/textfile_options.h"

namespace zun3 {
namespace {

enum TextfileOption { kBaseUrl, kTimeout, kOutput, kHelp };

const OptionSpec kTextfileOptions[] = {
    kBaseUrlSpec,
    kTimeoutSpec,
    {"output", 0, true},
    {"help", 'h', false, true},
};

}  // namespace

Result<TextfileCommandLine> parse_textfile_command_line(const std::vector<std::string>& args) {
  Result<std::vector<GivenOption>> given = read_options(args, kTextfileOptions);
  if (!given) {
    return Failure{given.error()};
  }
  TextfileCommandLine result;
  for (const GivenOption& option : *given) {
    if (Result<void> read = read_probe_option(option, result.options.probe); !read) {
      return Failure{read.error()};
    }
    switch (option.spec) {
      case kOutput: result.options.output = option.value; break;
      case kHelp: result.help = true; return result;
      default: break;
    }
  }
  if (result.options.output.empty()) {
    return Failure{"argument --output: expected a file name"};
  }
  return result;
}

std::string textfile_usage_line(std::string_view program) {
  return "usage: " + std::string(program) +
         " [-h] [--base-url BASE_URL] [--timeout TIMEOUT] [--output FILE]";
}

std::string textfile_help_text(std::string_view program) {
  return textfile_usage_line(program) +
         "\n"
         "\n"
         "Checks a ZUN-3 daemon as zun3-doctor does and writes the verdict as a\n"
         "node_exporter textfile (Prometheus text format), replacing FILE atomically\n"
         "\n"
         "options:\n"
         "  -h, --help           show this help message and exit\n" +
         probe_options_help() +
         "  --output FILE        the textfile to write (default:\n"
         "                       " +
         std::string(kDefaultTextfile) + ")\n";
}

}  // namespace zun3
