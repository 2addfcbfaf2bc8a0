/*
 * Fits a run's time limit inside the scraper's own timeout.
 */
#include "exporter/scrape_deadline.h"

#include <algorithm>
#include <cmath>

#include "cli/command_line.h"

namespace zun3 {

double scrape_deadline(std::optional<std::string_view> scrape_timeout_header, double offset,
                       double module_deadline) {
  std::optional<double> timeout;
  if (scrape_timeout_header) {
    timeout = parse_real(*scrape_timeout_header);
  }
  // Written as !(x > 0) so that NaN, which fails every comparison, also falls back to
  // module_deadline.
  if (!timeout || !(*timeout > 0) || std::isinf(*timeout)) {
    return module_deadline;
  }
  return std::clamp(*timeout - offset, 0.0, module_deadline);
}

}  // namespace zun3
