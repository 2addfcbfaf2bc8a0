/*
 * Takes a plugin run from its arguments to its exit status. run_plugin hands argv to run_preamble
 * with a table of callbacks, among them parse_plugin_command_line and check_daemon. check_daemon
 * makes sure a given CA bundle can be read, runs the diagnosis, has it judged and prints the
 * result. The verdict's state becomes the exit status unless the write fails, which turns it into
 * UNKNOWN.
 */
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

void write_failure(const std::string& program, int error) {
  write_error(program + ": cannot write to standard output: " + std::strerror(error) + "\n");
}

int write_or_unknown(const std::string& program, std::string_view text, int status) {
  // errno is read first thing after the failed write; a call placed between the two could
  // overwrite it, and the message would name the wrong cause.
  if (!write_out(text)) {
    write_failure(program, errno);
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
  // Opening fails in two ways: an error with its own text, handled above, or a result whose
  // descriptor is not open and whose open_error holds an errno value.
  if (!file->descriptor.is_open()) {
    return Failure{"cannot read the --ca-cert file " + path + ": " +
                   std::strerror(file->open_error)};
  }
  return {};
}

}  // namespace

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this file.
const ProgramShell kPluginShell = {
    .fallback_name = "check_zun3",
    .out_of_memory_line = "ZUN3 UNKNOWN - out of memory\n",
    .out_of_memory_named = false,
    .out_of_memory_fd = 1,
    .out_of_memory_status = kUnknown,
};

namespace {

int check_daemon(const std::string& program, const PluginCommandLine& command_line) {
  const PluginOptions& options = command_line.options;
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
  // The verdict points into diagnosis, so diagnosis must stay alive and unchanged until
  // plugin_output has returned.
  PluginVerdict verdict = plugin_state(diagnosis, options.thresholds);
  return write_or_unknown(program, plugin_output(verdict, diagnosis, options.thresholds),
                          static_cast<int>(verdict.state));
}

ProgramAction action_of(const PluginCommandLine& command_line) {
  switch (command_line.action) {
    case PluginCommandLine::Action::help: return ProgramAction::help;
    case PluginCommandLine::Action::version: return ProgramAction::version;
    case PluginCommandLine::Action::check: break;
  }
  return ProgramAction::run;
}

const ProgramPreamble<PluginCommandLine> kPluginPreamble = {
    .name =
        [](const std::vector<std::string>& argv) {
          return repair_utf8(program_name(argv, kPluginShell.fallback_name));
        },
    .parse = parse_plugin_command_line,
    // A monitor shows what the plugin prints on standard output, so a
    // misconfigured check says why there.
    .write_usage_error =
        [](const std::string& program, const std::string& error) {
          // The returned status is dropped because usage_status is kUnknown already; a failed
          // write only adds its own message.
          write_or_unknown(
              program,
              plugin_unknown_line(error) + to_output_utf8(plugin_usage_line(program)) + "\n",
              kUnknown);
        },
    .usage_status = kUnknown,
    .action = action_of,
    .help = [](std::string_view program) { return plugin_help_text(program, ZUN3_VERSION); },
    .version = [](std::string_view program) { return plugin_version_text(program, ZUN3_VERSION); },
    .write_failed = write_failure,
    .write_failed_status = kUnknown,
    .run = check_daemon,
};

}  // namespace

int run_plugin(const std::vector<std::string>& argv) {
  return run_preamble(kPluginPreamble, argv);
}

}  // namespace zun3
