#pragma once

#include <string>

#include "report/report.h"

namespace zun3 {

// The report as one JSON document ("zun3-doctor-report-v1"), members sorted,
// ending in a line feed.
std::string json_report(const Report& report);

}  // namespace zun3
