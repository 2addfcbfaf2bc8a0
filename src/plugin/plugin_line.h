#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "checks/verdict.h"
#include "core/diagnosis.h"

namespace zun3 {

// "OK", "WARNING", "CRITICAL" or "UNKNOWN".
std::string_view plugin_state_word(PluginState state);

// The run's state as the plugin judges it, with the certificate judged at
// the end of the run.
PluginState run_state(const Diagnosis& run, const CertificateThresholds& thresholds);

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
std::string plugin_line(const Diagnosis& run, const CertificateThresholds& thresholds);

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
