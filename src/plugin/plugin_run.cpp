#include "plugin/plugin_run.h"

#include <cerrno>
#include <cstring>

#include "common/utf8.h"
#include "core/diagnosis.h"
#include "plugin/plugin_line.h"
#include "plugin/plugin_options.h"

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
  Diagnosis diagnosis;
  diagnose(diagnosis, options.probe.base_url, options.probe.timeout);
  return write_or_unknown(program, plugin_line(diagnosis, options.certificate),
                          static_cast<int>(run_state(diagnosis, options.certificate)));
}

}  // namespace zun3
