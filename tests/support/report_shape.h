#pragma once

#include <string>
#include <vector>

#include "support/process.h"

namespace zun3::e2e {

// The seven summary lines and the nine checks, by name, in report order.
extern const std::vector<std::string> kSummaryNames;
extern const std::vector<std::string> kCheckNames;

// The text report has its 15 fixed lines and nine check lines, all strict
// UTF-8, nothing else is written, and the exit status follows the checks.
void expect_text_report(const RunResult& run);

// The JSON report: pure ASCII, the nine checks in order, the exit status
// following them.
void expect_json_report(const RunResult& run);

}  // namespace zun3::e2e
