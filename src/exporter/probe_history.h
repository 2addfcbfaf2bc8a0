#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "checks/check.h"
#include "core/diagnosis.h"
#include "probe/probe_facts.h"

namespace zun3 {

// The most bytes of a run's text report a record keeps. The doctor's report
// is a few KB; only a daemon's outsized answers (a build-info label as long
// as its /metrics, a reason of megabytes) make it longer, and those are cut.
inline constexpr std::size_t kKeptReportBytes = 64 * 1024;
// The most bytes of the target a record keeps, and of each text of the
// daemon's it shows beside it (its version, mode and reason, the first
// finding).
inline constexpr std::size_t kKeptTargetBytes = 1024;
inline constexpr std::size_t kKeptFieldBytes = 256;

// One finished probe as the page lists it. A record holds at most
// kKeptReportBytes + kKeptTargetBytes + 4 * kKeptFieldBytes of text besides
// its module's name, so a history of N records stays within N times that.
struct ProbeRecord {
  std::uint64_t id = 0;  // given by ProbeHistory::add
  std::chrono::system_clock::time_point started_at;
  std::string target;  // as shown: its password hidden
  std::string module;
  double seconds = 0;
  CheckStatus worst = CheckStatus::pass;
  ProbeCause cause = ProbeCause::none;  // of the first probe that did not succeed
  // The daemon's version, mode and reason in their report form ("None" when
  // absent).
  std::string version;
  std::string mode;
  std::string reason;
  // "name: detail" of the first failing check, else of the first warning;
  // empty when every check passed.
  std::string finding;
  std::string report;  // the run's text report, cut at kKeptReportBytes
};

// The record of `run`, a probe of `target` by `module`, whose text report is
// `report`. Each text is cut at its bound on a character's boundary, with
// "…" (the report: a line saying so) in place of the rest.
ProbeRecord probe_record(const Diagnosis& run, std::string_view target, std::string_view module,
                         std::string report);

// The last `limit` probes, in the order they finished: the runners add, the
// server's threads read, each under one lock held only to copy pointers.
class ProbeHistory {
 public:
  explicit ProbeHistory(std::size_t limit);
  ProbeHistory(const ProbeHistory&) = delete;
  ProbeHistory& operator=(const ProbeHistory&) = delete;

  std::size_t limit() const { return limit_; }

  // Keeps `record` under the next id (1, 2, ...), dropping the oldest once
  // more than `limit` are kept; returns the id, given even when the limit
  // is 0 and nothing is kept.
  std::uint64_t add(ProbeRecord record);

  // The records kept, newest first.
  std::vector<std::shared_ptr<const ProbeRecord>> newest_first() const;
  // The record of `id`; null when none by that id is kept.
  std::shared_ptr<const ProbeRecord> find(std::uint64_t id) const;

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::uint64_t last_id_ = 0;
  std::deque<std::shared_ptr<const ProbeRecord>> records_;  // oldest first, ids consecutive
};

}  // namespace zun3
