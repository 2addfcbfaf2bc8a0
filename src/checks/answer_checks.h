#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "checks/check.h"
#include "checks/summary.h"

namespace zun3 {

// The labels of the first zun3_build_info line of /metrics that carries
// each; absent when the line or the label is missing. Views into the text
// they were read from: a label as long as the body is held once.
struct BuildInfo {
  std::optional<std::string_view> daemon_version;
  std::optional<std::string_view> contract_version;
};

// The labels of `metrics`, which must outlive them.
BuildInfo read_build_info(std::string_view metrics);

// The checks of what the daemon answered, after the endpoint checks of
// whether it answered: appends version_consistency, config_present, api_key_present,
// safe_to_consume and secret_safe, in that order. version_consistency's
// detail refers to the labels, which must outlive the checks.
void add_answer_checks(CheckList& checks, const Summary& summary, const BuildInfo& build_info);

}  // namespace zun3
