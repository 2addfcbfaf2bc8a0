#pragma once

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
// On OK the text names the versions and the mode. The text before " | "
// stays under 255 bytes: what does not fit is on lines of its own after the
// status line, before the checks'. The performance data is plugin_perfdata's.
std::string plugin_output(const PluginVerdict& verdict, const Diagnosis& run,
                          const PluginThresholds& thresholds);

// "ZUN3 UNKNOWN - MESSAGE\n", the message made safe as plugin_text does.
std::string plugin_unknown_line(std::string_view message);

}  // namespace zun3
