// Cases:
//   build_report: the run's shown URL (never the one with its password), its
//     summary and check list, the schema, a timestamp of now
//   utc_now: the ISO form in UTC, seconds truncated
#include "report/report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

namespace zun3 {
namespace {

// Unix seconds of "YYYY-MM-DDTHH:MM:SS+00:00", or -1 when it is not that.
long long unix_seconds_of(const std::string& text) {
  if (!std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)"))) {
    return -1;
  }
  std::tm tm{};
  if (strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm) == nullptr) {
    return -1;
  }
  return static_cast<long long>(timegm(&tm));
}

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(BuildReport, DrawsOnTheRunAsItIsShown) {
  Diagnosis run;
  run.base_url = "http://doctor:s3cret@127.0.0.1:8080";
  run.shown_url = "http://doctor:***@127.0.0.1:8080";
  long long before = now_seconds();

  Report report = build_report(run);

  EXPECT_EQ(report.base_url, "http://doctor:***@127.0.0.1:8080");
  EXPECT_EQ(report.summary, &run.summary);
  EXPECT_EQ(report.checks, &run.checks);
  EXPECT_EQ(report.schema, "zun3-doctor-report-v1");
  long long at = unix_seconds_of(report.generated_at_utc);
  EXPECT_GE(at, before) << report.generated_at_utc;
  EXPECT_LE(at, now_seconds()) << report.generated_at_utc;
}

// Under a local time zone 5 h 45 min from UTC, where local time would show.
TEST(UtcNow, IsoFormInUtcTruncatedToTheSecond) {
  const char* zone = std::getenv("TZ");
  std::string saved = zone ? zone : "";
  setenv("TZ", "<+0545>-5:45", 1);
  tzset();
  long long before = now_seconds();
  std::string now = utc_now();
  long long after = now_seconds();
  zone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
  tzset();
  long long at = unix_seconds_of(now);
  EXPECT_GE(at, before) << now;
  EXPECT_LE(at, after) << now;
}

}  // namespace
}  // namespace zun3
