#pragma once

#include <string>
#include <vector>

namespace zun3 {

// The metric families the textfile writer writes for a run over plain http,
// and no others.
inline const std::vector<std::string> kTextfileFamilies = {
    "zun3_doctor_check_state",
    "zun3_doctor_exit_status",
    "zun3_doctor_last_run_timestamp_seconds",
    "zun3_doctor_run_duration_seconds",
    "zun3_doctor_daemon_info",
    "zun3_doctor_daemon_up",
    "zun3_doctor_run_deadline_exceeded",
    "zun3_doctor_textfile_build_info",
    "zun3_doctor_probe_duration_seconds",
    "zun3_doctor_probe_total_duration_seconds",
    "zun3_doctor_probe_failure_reason",
    "zun3_doctor_probe_http_status_code"};

}  // namespace zun3
