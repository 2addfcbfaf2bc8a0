#include "run/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "checks/answer_checks.h"
#include "checks/check.h"
#include "checks/summary.h"
#include "common/utf8.h"
#include "probe/fetch.h"
#include "probe/url_password.h"
#include "report/json_report.h"
#include "report/report.h"
#include "report/text_report.h"
#include "run/options.h"

namespace zun3 {
namespace {

std::string program_name(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) {
    return "zun3-doctor";
  }
  size_t slash = argv[0].rfind('/');
  return slash == std::string::npos ? argv[0] : argv[0].substr(slash + 1);
}

// Writes all of `text` to `stream`; false with errno set when it could not.
bool write_all(std::FILE* stream, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}

int run_sequence(const std::vector<std::string>& argv) {
  std::string program = program_name(argv);
  Result<CommandLine> command_line = parse_command_line(
      std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()));
  if (!command_line) {
    std::string message =
        usage_line(program) + "\n" + program + ": error: " + command_line.error() + "\n";
    write_all(stderr, to_output_utf8(repair_utf8(message)));
    return 2;
  }
  if (command_line->help) {
    if (!write_all(stdout, help_text(program))) {
      std::fprintf(stderr, "%s: error: cannot write the help text: %s\n", program.c_str(),
                   std::strerror(errno));
      return 1;
    }
    return 0;
  }
  const Options& options = command_line->options;
  // Text is UTF-8 throughout: bytes of the argument that are not become U+FFFD.
  const std::string base_url(strip_trailing_slashes(repair_utf8(options.base_url)));

  FetchResult status, health, contract, metrics;
  {
    // One session for the four probes: they share its connections, which
    // close with it, before anything is written (with standard output
    // closed, a connection could hold its descriptor).
    ProbeSession session;
    MetricLineFilter build_info = build_info_lines();
    status = fetch_json(session, base_url, "/status", options.timeout);
    health = fetch_json(session, base_url, "/health", options.timeout);
    contract = fetch_json(session, base_url, "/contract", options.timeout);
    metrics = fetch_text(session, base_url, "/metrics", options.timeout, build_info);
  }

  CheckList checks;
  add_endpoint_check(checks, "/status", status);
  add_endpoint_check(checks, "/health", health);
  add_endpoint_check(checks, "/contract", contract);
  add_endpoint_check(checks, "/metrics", metrics);

  Documents documents = documents_of(status, health, contract, metrics);
  Summary summary = take_summary(documents);
  add_answer_checks(checks, summary, documents.metrics);

  // The requests use the credentials; the report shows no password.
  const std::string shown_url = hide_password(base_url);
  Report report = build_report(shown_url, summary, checks);
  bool failed = has_fail(checks);
  std::string output;
  if (options.json) {
    output = json_report(report);
  } else {
    output = text_report(report,
                         isatty(STDOUT_FILENO) ? TextDestination::terminal : TextDestination::file);
  }
  if (!write_all(stdout, output)) {
    std::fprintf(stderr, "%s: error: cannot write the report: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
  }
  return failed ? 2 : 0;
}

}  // namespace

int run_doctor(const std::vector<std::string>& argv) {
  try {
    return run_sequence(argv);
  } catch (const std::bad_alloc&) {
    // The probes fail on their own when memory runs out; this is later: the
    // values of a huge answer, the checks or the report did not fit.
    std::fprintf(stderr, "%s: error: out of memory: no report written\n",
                 program_name(argv).c_str());
    return 1;
  }
}

}  // namespace zun3
