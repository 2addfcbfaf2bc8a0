#pragma once

#include <string>
#include <string_view>

#include "checks/check.h"
#include "checks/summary.h"
#include "core/diagnosis.h"

namespace zun3 {

inline constexpr std::string_view kReportSchema = "zun3-doctor-report-v1";

// The report both output forms are drawn from. It refers to the run's check
// list and summary values, which outlive it.
struct Report {
  std::string_view schema = kReportSchema;
  std::string generated_at_utc;
  std::string_view base_url;
  const Summary* summary = nullptr;
  const CheckList* checks = nullptr;
};

// The current UTC time as "YYYY-MM-DDTHH:MM:SS+00:00", seconds truncated.
std::string utc_now();

// The report of a run; its timestamp is taken now, once the checks are done.
Report build_report(const Diagnosis& diagnosis);

}  // namespace zun3
