/*
 * Collects the exporter's counts and renders them as Prometheus text. Separate counters are
 * atomics, while the histogram and the reload state share a mutex, so one rendering shows buckets,
 * sum and count that agree with each other. Label names are matched to their counters by array
 * position.
 */
#include "exporter/exporter_metrics.h"

#include <charconv>

namespace zun3 {
namespace {

// Indexed by the value of RefusalReason, so the order must follow the enum. A new reason needs a
// name here and a larger kRefusalReasons as well.
constexpr std::array<std::string_view, kRefusalReasons> kReasonNames = {
    "busy",         "bad_request", "forbidden",           "not_found", "method_not_allowed",
    "unauthorized", "too_large",   "too_many_connections"};

std::string number(double value) {
  std::array<char, 32> buffer;
  // Writes the shortest text that reads back as the same double, whatever the locale: 0.025 gives
  // "0.025". That form takes at most 24 characters, so the buffer cannot run out.
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), end);
}

void family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

}  // namespace

std::string_view refusal_reason_name(RefusalReason reason) {
  return kReasonNames[static_cast<std::size_t>(reason)];
}

void ExporterMetrics::probe_finished(CheckStatus worst, double seconds) {
  // Any status other than pass and warn counts as a failure.
  std::size_t outcome = worst == CheckStatus::pass ? 0 : worst == CheckStatus::warn ? 1 : 2;
  ++probes_[outcome];
  {
    std::lock_guard lock(mutex_);
    // Buckets are cumulative, so there is no break after the first match: 0.3 seconds adds to 0.5,
    // 1, 2.5, 5 and 10. A run of 20 seconds adds to none and shows only in the count.
    for (std::size_t i = 0; i < kProbeDurationBuckets.size(); ++i) {
      if (seconds <= kProbeDurationBuckets[i]) {
        ++bucket_counts_[i];
      }
    }
    ++duration_count_;
    duration_sum_ += seconds;
  }
}

void ExporterMetrics::config_loaded(bool successful, double unix_seconds) {
  std::lock_guard lock(mutex_);
  reload_successful_ = successful;
  // A failed load leaves the time of the last success as it was.
  if (successful) {
    reload_success_unix_ = unix_seconds;
  }
}

std::string ExporterMetrics::families() const {
  std::string out;
  family(out, "zun3_doctor_exporter_probes_total", "counter",
         "Runs of /probe finished, by the worst of their checks.");
  static constexpr std::array<std::string_view, 3> kOutcomes = {"pass", "warn", "fail"};
  for (std::size_t i = 0; i < kOutcomes.size(); ++i) {
    out.append("zun3_doctor_exporter_probes_total{outcome=\"").append(kOutcomes[i]).append("\"} ");
    // Read outside the mutex, so these totals may briefly differ from the histogram's count while
    // a run is finishing.
    out.append(std::to_string(probes_[i].load())).append("\n");
  }
  {
    std::lock_guard lock(mutex_);
    family(out, "zun3_doctor_exporter_probe_duration_seconds", "histogram",
           "How long the runs of /probe took, in seconds.");
    for (std::size_t i = 0; i < kProbeDurationBuckets.size(); ++i) {
      out.append("zun3_doctor_exporter_probe_duration_seconds_bucket{le=\"")
          .append(number(kProbeDurationBuckets[i]))
          .append("\"} ")
          .append(std::to_string(bucket_counts_[i]))
          .append("\n");
    }
    // The +Inf bucket takes in every run, so it is the total count and needs no slot in
    // `bucket_counts_`.
    out.append("zun3_doctor_exporter_probe_duration_seconds_bucket{le=\"+Inf\"} ")
        .append(std::to_string(duration_count_))
        .append("\n");
    out.append("zun3_doctor_exporter_probe_duration_seconds_sum ")
        .append(number(duration_sum_))
        .append("\n");
    out.append("zun3_doctor_exporter_probe_duration_seconds_count ")
        .append(std::to_string(duration_count_))
        .append("\n");
    family(out, "zun3_doctor_exporter_config_last_reload_successful", "gauge",
           "Whether the last load of the configuration succeeded (1) or not (0).");
    out.append("zun3_doctor_exporter_config_last_reload_successful ")
        .append(reload_successful_ ? "1" : "0")
        .append("\n");
    family(out, "zun3_doctor_exporter_config_last_reload_success_timestamp_seconds", "gauge",
           "When the configuration was last loaded successfully, in seconds since the Unix "
           "epoch.");
    out.append("zun3_doctor_exporter_config_last_reload_success_timestamp_seconds ")
        .append(number(reload_success_unix_))
        .append("\n");
  }
  family(out, "zun3_doctor_exporter_runs_in_flight", "gauge", "Runs of /probe going on now.");
  out.append("zun3_doctor_exporter_runs_in_flight ")
      .append(std::to_string(runs_in_flight_.load()))
      .append("\n");
  family(out, "zun3_doctor_exporter_requests_refused_total", "counter",
         "Requests answered with a refusal, by reason.");
  for (std::size_t i = 0; i < kRefusalReasons; ++i) {
    out.append("zun3_doctor_exporter_requests_refused_total{reason=\"")
        .append(kReasonNames[i])
        .append("\"} ")
        .append(std::to_string(refused_[i].load()))
        .append("\n");
  }
  family(out, "zun3_doctor_exporter_build_info", "gauge",
         "The version of zun3-doctor-exporter, as a label; always 1.");
  // ZUN3_VERSION is joined in by the compiler and so must be a string literal.
  out.append("zun3_doctor_exporter_build_info{version=\"" ZUN3_VERSION "\"} 1\n");
  return out;
}

}  // namespace zun3
