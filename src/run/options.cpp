#include "run/options.h"

namespace zun3 {
namespace {

enum DoctorOption { kJson, kHelp };

const OptionDef kDoctorOptions[] = {
    kBaseUrlOption,
    kTimeoutOption,
    {.long_name = "json", .id = kJson},
    {.long_name = "help", .short_name = 'h', .ends_reading = true, .id = kHelp},
};

}  // namespace

Result<CommandLine> parse_command_line(const std::vector<std::string>& args) {
  Result<std::vector<GivenOption>> given = read_options(args, kDoctorOptions);
  if (!given) {
    return Failure{given.error()};
  }
  CommandLine result;
  for (const GivenOption& option : *given) {
    if (Result<void> read = read_probe_option(option, result.options.probe); !read) {
      return Failure{read.error()};
    }
    switch (option.id) {
      case kJson: result.options.json = true; break;
      case kHelp: result.help = true; break;
      default: break;
    }
  }
  return result;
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
         "  -h, --help           show this help message and exit\n" +
         probe_options_help() + "  --json               write the report as JSON instead of text\n";
}

}  // namespace zun3
