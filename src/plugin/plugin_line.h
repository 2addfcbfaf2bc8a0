#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/diagnosis.h"
#include "plugin/plugin_state.h"

namespace zun3 {

// What the plugin writes of `run` and the verdict made of it, wording what
// the verdict gives: the status line, its performance data after " | ",
// then one line per check as the report words it ("[FAIL] /status: ...").
// The line says first what made the state, then where, then the counts:
//   ZUN3 CRITICAL - version_consistency (status=1.5.0, ...) at URL, 1/9 checks FAIL
//   ZUN3 CRITICAL - certificate expired DATE at URL, /status, /health, /contract,
//     /metrics (MESSAGE), 4/9 checks FAIL, 4 WARN
//   ZUN3 CRITICAL - daemon unreachable: MESSAGE (all four endpoints)
//   ZUN3 CRITICAL - no complete answer from /status within 3 s at URL
// Checks that fail alike are told once; a failed probe in its own message.
// On OK the text names the versions and the mode. The performance data
// counts the checks in each state and gives the run's time with the -w and -c
// seconds ('time'=0.012000s;1;2;0), each probe's time ('/status
// time'=0.003000s;;;0) and, over https, the days left of the leaf and of the
// first presented certificate to end, the -C days as lower bounds
// ('certificate_days'=29.5;14:;7: 'chain_days'=1.5;14:;7:).
std::string plugin_output(const PluginVerdict& verdict, const Diagnosis& run,
                          const PluginThresholds& thresholds);

// "ZUN3 UNKNOWN - MESSAGE\n", the message made safe as plugin_text does.
std::string plugin_unknown_line(std::string_view message);

// Text from the daemon or the command line as it may stand on the status
// line: valid UTF-8 on one line, nothing a monitor would read as the start of
// performance data or Nagios would rewrite (';'), at most `max_bytes` bytes.
// Line feed, carriage return and tab read \n, \r and \t; '|', ';', the other
// control and format characters (bidirectional controls included), line and
// paragraph separators, surrogates, private-use and unassigned code points
// are escaped as display text escapes them (\x7c, \x3b, \u202e). Longer text is cut between
// characters, never inside a character or an escape, and ends with "...".
std::string plugin_text(std::string_view text, size_t max_bytes);

}  // namespace zun3
