#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checks/check.h"
#include "checks/summary.h"
#include "probe/probe_facts.h"

namespace zun3 {

// The states of a monitoring plugin; the value is the plugin's exit status.
enum class PluginState { ok = 0, warning = 1, critical = 2, unknown = 3 };

// "OK", "WARNING", "CRITICAL" or "UNKNOWN".
std::string_view plugin_state_word(PluginState state);

// CRITICAL when a check fails, else WARNING when one warns, else OK.
PluginState plugin_state(const CheckList& checks);

// What one status line is drawn from. It refers to the run's values.
struct PluginRun {
  std::string_view base_url;  // as shown: without its password
  const Summary* summary = nullptr;
  const CheckList* checks = nullptr;
  double seconds = 0;  // how long the probes and checks took
  // Each probe's endpoint and how long it took, in the order they ran.
  std::vector<std::pair<std::string_view, double>> probe_seconds = {};
  // The daemon's certificate, absent over http, and the time to judge it by.
  const CertificateFacts* certificate = nullptr;
  double now = 0;  // Unix seconds
  // Days before the leaf's expiry from which the certificate warns or is
  // critical; absent: no such threshold. An expired leaf is critical.
  std::optional<double> cert_warning_days = std::nullopt;
  std::optional<double> cert_critical_days = std::nullopt;
};

// What the certificate alone makes of the state, judged by the first
// certificate the daemon presented to end, the leaf or one of its chain:
// CRITICAL once it has ended, when verification found a certificate expired,
// or within the critical days; WARNING within the warning days.
PluginState certificate_state(const PluginRun& run);

// The run's state, which its line names and the plugin exits with: the
// worse of the checks' and the certificate's.
PluginState run_state(const PluginRun& run);

// The one status line, ending in a line feed:
//   ZUN3 CRITICAL - 1/9 checks FAIL at URL: NAME (DETAIL); 2 WARN: NAME, NAME | PERFDATA
// On OK the text names the versions and the mode instead. The performance
// data counts the checks in each state and gives the run's time:
//   'passing'=8;;;0;9 'warning'=0;0;;0;9 'failing'=1;;0;0;9 'time'=0.012000s;;;0
// then each probe's time ('/status time'=0.003000s;;;0) and, over https, the
// days left of the leaf and of the first presented certificate to end, with
// the certificate thresholds ('certificate_days'=29.5;14;7 'chain_days'=1.5;14;7).
// The state is the worse of the checks' and the certificate's. A certificate
// within a threshold adds "; certificate expires in N days (DATE)", one that
// has ended "; certificate expired DATE"; "a certificate of its chain" stands
// for "certificate" when one ends before the leaf.
std::string plugin_line(const PluginRun& run);

// "ZUN3 UNKNOWN - MESSAGE\n", the message made safe as plugin_text does.
std::string plugin_unknown_line(std::string_view message);

// Text from the daemon or the command line as it may stand on the status
// line: valid UTF-8 on one line, nothing a monitor would read as the start of
// performance data, at most `max_bytes` bytes. Line feed, carriage
// return and tab read \n, \r and \t; '|', the other control and format
// characters (bidirectional controls included), line and paragraph
// separators, surrogates, private-use and unassigned code points are escaped
// as display text escapes them (\x7c, \u202e). Longer text is cut between
// characters, never inside a character or an escape, and ends with "...".
std::string plugin_text(std::string_view text, size_t max_bytes);

}  // namespace zun3
