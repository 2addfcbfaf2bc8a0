#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "checks/check.h"
#include "checks/summary.h"

namespace zun3 {

// The labels of the first zun3_build_info line of /metrics that carries
// each; absent when the line or the label is missing.
struct BuildInfo {
  std::optional<std::string> daemon_version;
  std::optional<std::string> contract_version;
};

BuildInfo read_build_info(std::string_view metrics);

// The checks of what the daemon answered, after the endpoint checks of
// whether it answered: appends version_consistency, config_present, api_key_present,
// safe_to_consume and secret_safe, in that order.
void add_answer_checks(CheckList& checks, const Summary& summary, const BuildInfo& build_info);

}  // namespace zun3
