#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "checks/check.h"

namespace zun3 {

// Why the exporter refused a request.
enum class RefusalReason : unsigned char {
  busy,
  bad_request,
  forbidden,
  not_found,
  method_not_allowed,
  unauthorized,
  too_large,
  too_many_connections,
};
inline constexpr std::size_t kRefusalReasons = 8;

std::string_view refusal_reason_name(RefusalReason reason);

// The upper bounds of the probe-duration histogram's buckets, in seconds.
inline constexpr std::array<double, 10> kProbeDurationBuckets = {0.01, 0.025, 0.05, 0.1, 0.25,
                                                                 0.5,  1,     2.5,  5,   10};

// The exporter's own counters and gauges, shared by every thread.
class ExporterMetrics {
 public:
  void run_started() { ++runs_in_flight_; }
  void run_ended() { --runs_in_flight_; }
  // A run finished with `worst` as its worst check after `seconds`.
  void probe_finished(CheckStatus worst, double seconds);
  void refused(RefusalReason reason) { ++refused_[static_cast<std::size_t>(reason)]; }
  // A load of the configuration, at `unix_seconds` when it succeeded.
  void config_loaded(bool successful, double unix_seconds);

  // The zun3_doctor_exporter_ families in the text exposition format, each
  // series present from the start.
  std::string families() const;

 private:
  std::array<std::atomic<std::uint64_t>, 3> probes_{};  // pass, warn, fail
  std::atomic<std::int64_t> runs_in_flight_{0};
  std::array<std::atomic<std::uint64_t>, kRefusalReasons> refused_{};

  mutable std::mutex mutex_;  // the histogram and the reload state
  std::array<std::uint64_t, kProbeDurationBuckets.size()> bucket_counts_{};
  std::uint64_t duration_count_ = 0;
  double duration_sum_ = 0;
  bool reload_successful_ = false;
  double reload_success_unix_ = 0;
};

}  // namespace zun3
