#include "report/report.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zun3 {

std::string utc_now() {
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

Report build_report(const Diagnosis& diagnosis) {
  Report r;
  r.generated_at_utc = utc_now();
  r.base_url = diagnosis.shown_url;
  r.summary = &diagnosis.summary;
  r.checks = &diagnosis.checks;
  return r;
}

}  // namespace zun3
