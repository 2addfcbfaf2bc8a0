#pragma once

#include <string>
#include <vector>

namespace zun3 {

// The metric families of a run over plain http that the writer writes and
// the exporter answers a probe with, and no others.
inline const std::vector<std::string> kRunFamilies = {"zun3_doctor_check_state",
                                                      "zun3_doctor_exit_status",
                                                      "zun3_doctor_last_run_timestamp_seconds",
                                                      "zun3_doctor_run_duration_seconds",
                                                      "zun3_doctor_daemon_info",
                                                      "zun3_doctor_daemon_up",
                                                      "zun3_doctor_run_deadline_exceeded",
                                                      "zun3_doctor_probe_duration_seconds",
                                                      "zun3_doctor_probe_total_duration_seconds",
                                                      "zun3_doctor_probe_failure_reason",
                                                      "zun3_doctor_probe_http_status_code"};

// The metric families the textfile writer writes for a run over plain http,
// and no others: the run's and its own build info.
inline const std::vector<std::string> kTextfileFamilies = [] {
  std::vector<std::string> families = kRunFamilies;
  families.push_back("zun3_doctor_textfile_build_info");
  return families;
}();

}  // namespace zun3
