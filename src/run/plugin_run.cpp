/*
 * Runs one monitoring check: parses the arguments, probes the daemon, judges the answers and
 * prints the outcome on standard output, with the plugin state as the exit status. run_plugin
 * wraps run_sequence so that running out of memory still ends in an unknown line and status. Text
 * for standard output passes through write_out, and in run_sequence a failed write turns whatever
 * status was due into unknown.
 */
#include "run/plugin_run.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/utf8.h"
#include "report/plugin_line.h"
#include "run/diagnosis.h"
#include "run/options.h"
#include "run/plugin_options.h"

namespace zun3 {
namespace {

constexpr int kUnknown = static_cast<int>(PluginState::unknown);

// Writes all of `text` to standard output; false with errno set when it could not.
bool write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    return false;
  }
  return std::fflush(stdout) == 0;
}

// Gives back `status` only once `text` has been written and flushed; a monitor that never received
// the line must not be handed the verdict that belonged to it.
int write_or_unknown(const std::string& program, std::string_view text, int status) {
  if (!write_out(text)) {
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program.c_str(),
                 std::strerror(errno));
    return kUnknown;
  }
  return status;
}

int run_sequence(const std::vector<std::string>& argv, std::string_view version) {
  std::string program = repair_utf8(program_name(argv, "check_zun3"));
  // An empty argv has no program name to skip, so the offset is then 0 and the range stays valid.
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
      return write_or_unknown(program, plugin_help_text(program, version), 0);
    case PluginCommandLine::Action::version:
      return write_or_unknown(program, plugin_version_text(program, version), 0);
    case PluginCommandLine::Action::check: break;
  }

  const PluginOptions& options = command_line->options;
  Diagnosis diagnosis;
  // The steady clock times the run because setting the system clock cannot change it; the system
  // clock is read further down for run.now, which has to be a Unix time.
  auto start = std::chrono::steady_clock::now();
  diagnose(diagnosis, options.base_url, options.timeout);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // run points into diagnosis, which must therefore stay alive and in place until the line and the
  // state have been taken from run.
  PluginRun run{diagnosis.shown_url, &diagnosis.summary, &diagnosis.checks, took.count()};
  std::array<EndpointFacts, 4> probes = diagnosis.probes();
  for (const EndpointFacts& probe : probes) {
    run.probe_seconds.emplace_back(probe.endpoint, probe.facts->timings.total);
  }
  run.certificate = first_certificate(probes);
  run.now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  run.cert_warning_days = options.cert_warning_days;
  run.cert_critical_days = options.cert_critical_days;
  std::string line = plugin_line(run);
  return write_or_unknown(program, line, static_cast<int>(run_state(run)));
}

}  // namespace

int run_plugin(const std::vector<std::string>& argv, std::string_view version) {
  try {
    return run_sequence(argv, version);
  } catch (const std::bad_alloc&) {
    // The result is not needed, since the status is unknown whether or not the line got out.
    write_out(plugin_unknown_line("out of memory"));
    return kUnknown;
  }
}

}  // namespace zun3
