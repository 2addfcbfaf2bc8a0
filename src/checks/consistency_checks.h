#pragma once

#include "checks/check.h"
#include "checks/summary.h"

namespace zun3 {

// Appends version_consistency, config_present, api_key_present,
// safe_to_consume and secret_safe, in that order.
void add_consistency_checks(CheckList& checks, const Summary& summary, std::string_view metrics);

}  // namespace zun3
