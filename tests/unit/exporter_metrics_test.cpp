// Cases:
//   from the start: every outcome, every refusal reason and every bucket at
//     0, the reload families at 0, the build info with the version
//   runs: counted by their worst check; each duration in its bucket and every
//     one above it (a bucket's bound included), the +Inf bucket, the sum and
//     the count; the runs in flight up and down
//   refusals: counted under their reason only
//   reloads: a success sets both families, a failure after it keeps the
//     time of the last success
#include "exporter/exporter_metrics.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(ExporterMetrics, EverySeriesFromTheStart) {
  ExporterMetrics metrics;
  std::string text = metrics.families();
  for (const std::string outcome : {"pass", "warn", "fail"}) {
    EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_probes_total{outcome=\"" + outcome + "\"} 0"))
        << outcome;
  }
  for (size_t i = 0; i < kRefusalReasons; ++i) {
    std::string reason(refusal_reason_name(static_cast<RefusalReason>(i)));
    EXPECT_TRUE(
        has_line(text, "zun3_doctor_exporter_requests_refused_total{reason=\"" + reason + "\"} 0"))
        << reason;
  }
  for (const std::string le :
       {"0.01", "0.025", "0.05", "0.1", "0.25", "0.5", "1", "2.5", "5", "10", "+Inf"}) {
    EXPECT_TRUE(
        has_line(text, "zun3_doctor_exporter_probe_duration_seconds_bucket{le=\"" + le + "\"} 0"))
        << le;
  }
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_probe_duration_seconds_count 0"));
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_runs_in_flight 0"));
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_config_last_reload_successful 0"));
  EXPECT_TRUE(
      has_line(text, "zun3_doctor_exporter_config_last_reload_success_timestamp_seconds 0"));
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_build_info{version=\"" ZUN3_VERSION "\"} 1"));
  EXPECT_TRUE(has_line(text, "# TYPE zun3_doctor_exporter_probe_duration_seconds histogram"));
  EXPECT_TRUE(has_line(text, "# TYPE zun3_doctor_exporter_probes_total counter"));
  EXPECT_TRUE(has_line(text, "# TYPE zun3_doctor_exporter_requests_refused_total counter"));
}

TEST(ExporterMetrics, RunsByOutcomeAndDurationBucket) {
  ExporterMetrics metrics;
  metrics.run_started();
  metrics.run_started();
  EXPECT_TRUE(has_line(metrics.families(), "zun3_doctor_exporter_runs_in_flight 2"));
  metrics.probe_finished(CheckStatus::pass, 0.03);
  metrics.run_ended();
  metrics.probe_finished(CheckStatus::fail, 2.5);
  metrics.probe_finished(CheckStatus::fail, 12);
  metrics.run_ended();
  std::string text = metrics.families();
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_runs_in_flight 0"));
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_probes_total{outcome=\"pass\"} 1"));
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_probes_total{outcome=\"warn\"} 0"));
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_probes_total{outcome=\"fail\"} 2"));
  const std::vector<std::pair<std::string, int>> buckets = {
      {"0.01", 0}, {"0.025", 0}, {"0.05", 1}, {"0.1", 1}, {"0.25", 1}, {"0.5", 1},
      {"1", 1},    {"2.5", 2},   {"5", 2},    {"10", 2},  {"+Inf", 3}};
  for (const auto& [le, count] : buckets) {
    EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_probe_duration_seconds_bucket{le=\"" + le +
                                   "\"} " + std::to_string(count)))
        << le << "\n"
        << text;
  }
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_probe_duration_seconds_sum 14.53"));
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_probe_duration_seconds_count 3"));
}

TEST(ExporterMetrics, RefusalsUnderTheirReasonOnly) {
  ExporterMetrics metrics;
  metrics.refused(RefusalReason::busy);
  metrics.refused(RefusalReason::busy);
  metrics.refused(RefusalReason::too_many_connections);
  std::string text = metrics.families();
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_requests_refused_total{reason=\"busy\"} 2"));
  EXPECT_TRUE(has_line(
      text, "zun3_doctor_exporter_requests_refused_total{reason=\"too_many_connections\"} 1"));
  EXPECT_TRUE(
      has_line(text, "zun3_doctor_exporter_requests_refused_total{reason=\"forbidden\"} 0"));
}

TEST(ExporterMetrics, AFailedReloadKeepsTheTimeOfTheLastSuccess) {
  ExporterMetrics metrics;
  metrics.config_loaded(true, 1799116638.5);
  std::string text = metrics.families();
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_config_last_reload_successful 1"));
  EXPECT_TRUE(has_line(
      text, "zun3_doctor_exporter_config_last_reload_success_timestamp_seconds 1799116638.5"));
  metrics.config_loaded(false, 1799116700);
  text = metrics.families();
  EXPECT_TRUE(has_line(text, "zun3_doctor_exporter_config_last_reload_successful 0"));
  EXPECT_TRUE(has_line(
      text, "zun3_doctor_exporter_config_last_reload_success_timestamp_seconds 1799116638.5"));
}

}  // namespace
}  // namespace zun3
