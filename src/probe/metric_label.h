#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zun3 {

// The value of `label` on the first line of `metrics_body` that starts with
// `metric_name` + "{" and carries that label, or nullopt. A line scanner, not
// a Prometheus parser: label pairs are split at every comma, quotes or not,
// and the value loses its surrounding whitespace and every double quote at
// either end. One pass over the body, no copy of it.
std::optional<std::string> metric_label_value(std::string_view metrics_body,
                                              std::string_view metric_name, std::string_view label);

}  // namespace zun3
