#pragma once

#include <optional>
#include <string_view>

namespace zun3 {

// The seconds taken off Prometheus' scrape timeout by default: the room the
// answer needs to reach it before it gives up on the scrape.
inline constexpr double kDefaultTimeoutOffset = 0.5;

// The seconds a scrape's run may take: Prometheus' scrape timeout (the
// X-Prometheus-Scrape-Timeout-Seconds header's value, when it is a positive
// number of seconds) less `offset`, never more than `module_deadline` and
// never less than zero. Without a usable header, `module_deadline`.
double scrape_deadline(std::optional<std::string_view> scrape_timeout_header, double offset,
                       double module_deadline);

}  // namespace zun3
