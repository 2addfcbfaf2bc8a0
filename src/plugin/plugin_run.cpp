#include "plugin/plugin_run.h"

#include <cerrno>
#include <cstring>

#include "common/regular_file.h"
#include "common/utf8.h"
#include "plugin/plugin_line.h"
#include "plugin/plugin_options.h"
#include "plugin/plugin_state.h"
#include "run/diagnose.h"

namespace zun3 {
namespace {

constexpr int kUnknown = static_cast<int>(PluginState::unknown);

int write_or_unknown(const std::string& program, std::string_view text, int status) {
  if (!write_out(text)) {
    int error = errno;
    write_error(program + ": cannot write to standard output: " + std::strerror(error) + "\n");
    return kUnknown;
  }
  return status;
}

// A bundle that cannot be read would trust nothing: the check could only
// fail for a cause that is not the daemon's.
Result<void> can_read(const std::string& path) {
  Result<RegularFile> file = open_regular_file(path);
  if (!file) {
    return Failure{"cannot read the --ca-cert file " + path + ": " + file.error()};
  }
  if (!file->descriptor.is_open()) {
    return Failure{"cannot read the --ca-cert file " + path + ": " +
                   std::strerror(file->open_error)};
  }
  return {};
}

}  // namespace

const ProgramShell kPluginShell = {
    .fallback_name = "check_zun3",
    .out_of_memory_line = "ZUN3 UNKNOWN - out of memory\n",
    .out_of_memory_named = false,
    .out_of_memory_fd = 1,
    .out_of_memory_status = kUnknown,
};

int run_plugin(const std::vector<std::string>& argv) {
  std::string program = repair_utf8(program_name(argv, kPluginShell.fallback_name));
  Result<PluginCommandLine> command_line = parse_plugin_command_line(
      std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()));
  // A monitor shows what the plugin prints on standard output, so a
  // misconfigured check says why there.
  if (!command_line) {
    return write_or_unknown(program,
                            plugin_unknown_line(command_line.error()) +
                                to_output_utf8(plugin_usage_line(program)) + "\n",
                            kUnknown);
  }
  switch (command_line->action) {
    case PluginCommandLine::Action::help:
      return write_or_unknown(program, plugin_help_text(program, ZUN3_VERSION), 0);
    case PluginCommandLine::Action::version:
      return write_or_unknown(program, plugin_version_text(program, ZUN3_VERSION), 0);
    case PluginCommandLine::Action::check: break;
  }
  const PluginOptions& options = command_line->options;
  if (options.ca_cert) {
    if (Result<void> readable = can_read(*options.ca_cert); !readable) {
      return write_or_unknown(program, plugin_unknown_line(readable.error()), kUnknown);
    }
  }
  // The deadline bounds the whole check; no wait within it needs a bound of
  // its own.
  Diagnosis diagnosis;
  diagnose(diagnosis, {.base_url = options.base_url,
                       .timeout = options.seconds,
                       .deadline = options.seconds,
                       .own_bundle = options.ca_cert});
  PluginVerdict verdict = plugin_state(diagnosis, options.thresholds);
  return write_or_unknown(program, plugin_output(verdict, diagnosis, options.thresholds),
                          static_cast<int>(verdict.state));
}

}  // namespace zun3
