#pragma once

#include <string>

#include "report/report.h"

namespace zun3 {

// Where the text report goes. A terminal acts on control characters, so
// there the daemon's text shows them escaped; a pipe or a file gets the
// report's text exactly.
enum class TextDestination { file, terminal };

// The human-readable report, as strict UTF-8 (a lone surrogate reads U+FFFD).
std::string text_report(const Report& report, TextDestination destination);

}  // namespace zun3
