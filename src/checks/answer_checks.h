#pragma once

#include "checks/check.h"
#include "checks/summary.h"
#include "probe/metric_label.h"

namespace zun3 {

// Keeps, of the /metrics body as it arrives, the build-info lines that
// add_answer_checks reads.
MetricLineFilter build_info_lines();

// The checks of what the daemon answered, after the endpoint checks of
// whether it answered: appends version_consistency, config_present, api_key_present,
// safe_to_consume and secret_safe, in that order.
void add_answer_checks(CheckList& checks, const Summary& summary, std::string_view metrics);

}  // namespace zun3
