#pragma once

#include "checks/check.h"
#include "checks/summary.h"
#include "probe/metric_label.h"

namespace zun3 {

// Keeps, of the /metrics body as it arrives, the build-info lines that
// add_consistency_checks reads.
MetricLineFilter build_info_lines();

// Appends version_consistency, config_present, api_key_present,
// safe_to_consume and secret_safe, in that order.
void add_consistency_checks(CheckList& checks, const Summary& summary, std::string_view metrics);

}  // namespace zun3
