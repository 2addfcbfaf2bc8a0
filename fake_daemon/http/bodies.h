#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zun3::fake {

inline constexpr std::string_view kHealthyStatus =
    R"({"version": "1.4.2", "config_present": true, "api_key_present": true, "uptime_seconds": 3600})";
inline constexpr std::string_view kHealthyHealth =
    R"({"status": "ok", "config_present": true, "api_key_present": true})";
inline constexpr std::string_view kHealthyContract =
    R"({"version": "2026.1", "safe_to_consume": true, "mode": "strict", "reason": "all clocks agree"})";

inline constexpr std::string_view kUptimeMetrics =
    "# HELP zun3_uptime_seconds Seconds since the daemon started.\n"
    "# TYPE zun3_uptime_seconds counter\n"
    "zun3_uptime_seconds 3600\n";
inline constexpr std::string_view kBuildInfoMetrics =
    "# HELP zun3_build_info Build information of the ZUN-3 daemon.\n"
    "# TYPE zun3_build_info gauge\n"
    "zun3_build_info{daemon_version=\"1.4.2\",contract_version=\"2026.1\"} 1\n";

// The healthy /metrics exposition: build info, then uptime.
std::string_view healthy_metrics();

// One endpoint as a healthy daemon answers it: status 200 with this body.
struct HealthyAnswer {
  std::string_view path;
  std::string_view content_type;
  std::string_view body;
};

// The four endpoints, in the order the doctor asks for them.
const std::array<HealthyAnswer, 4>& healthy_answers();

// About `size` bytes of exposition: uptime, filler counter samples, and the
// build info sample as the very last line.
std::string filler_metrics(size_t size);

// The healthy /status object with an extra "samples" array of small numbers
// and strings, about `size` bytes in all.
std::string padded_status(size_t size);

}  // namespace zun3::fake
