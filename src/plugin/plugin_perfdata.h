#pragma once

#include <string>

#include "core/diagnosis.h"
#include "plugin/plugin_state.h"

namespace zun3 {

// The performance data of a run, after the status line's " | ", in the
// plugin guidelines' LABEL=VALUE[UOM];WARN;CRIT;MIN;MAX form, each label one
// word a grapher can keep as a file name: the counts of checks in each
// state (any warning warns, any failure is critical), the whole check's time
// with the -w and -c seconds and the -t bound as its maximum
// (time=0.012000s;1;2;0;10), each probe's time (status_time=0.003000s;;;0,
// or U for a probe the run never measured) and, over https, the days left of
// the leaf and of the first presented certificate to end, the -C days as
// lower bounds (certificate_days=29.5;14:;7: chain_days=1.5;14:;7:). The
// time is at most its maximum. When a -t cut gives a state short of
// CRITICAL, each item's thresholds rate no worse than it: at WARNING the
// failures warn (failing=4;0;;0;9) and the bound that alerts first warns,
// at OK or UNKNOWN no item has thresholds.
std::string plugin_perfdata(const PluginVerdict& verdict, const Diagnosis& run,
                            const PluginThresholds& thresholds);

}  // namespace zun3
