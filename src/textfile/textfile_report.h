#pragma once

#include <string>

#include "core/diagnosis.h"

namespace zun3 {

// The file the writer leaves for node_exporter's textfile collector: the
// run's families (run_families) and, after zun3_doctor_daemon_info, the
// writer's own zun3_doctor_textfile_build_info, its version as a label.
std::string textfile_report(const Diagnosis& run);

}  // namespace zun3
