/*
 * Turns the textfile writer's arguments into options and builds its usage and help texts. The
 * shared parse_arguments reads the common options, and this code adds --output and checks its
 * value.
 */
#include "run/textfile_options.h"

#include <utility>

namespace zun3 {
namespace {

// An entry's position here is its index in the parsed `extra` values, so --output is read below as
// extra[0]; putting another option before it would shift that index.
const ExtraOption kTextfileOptions[] = {{"output", true}};

}  // namespace

Result<TextfileCommandLine> parse_textfile_command_line(const std::vector<std::string>& args) {
  Result<ParsedArguments> parsed = parse_arguments(args, kTextfileOptions);
  if (!parsed) {
    return Failure{parsed.error()};
  }
  TextfileCommandLine result;
  result.help = parsed->help;
  // Returns ahead of the --output check, so an empty file name given along with -h is not reported
  // here.
  if (result.help) {
    return result;
  }
  result.options.base_url = std::move(parsed->base_url);
  result.options.timeout = parsed->timeout;
  // No value means --output was not given and the default stays; a value that is empty means it
  // was given as an empty string, which is an error.
  if (parsed->extra[0]) {
    if (parsed->extra[0]->empty()) {
      return Failure{"argument --output: expected a file name"};
    }
    result.options.output = std::move(*parsed->extra[0]);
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
