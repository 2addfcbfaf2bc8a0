#pragma once

#include <string>

#include "report/report.h"

namespace zun3 {

// The human-readable report, as strict UTF-8 (a lone surrogate reads U+FFFD).
std::string text_report(const Report& report);

}  // namespace zun3
