/*
 * Turns a finished run into a bounded record and keeps the latest ones in memory. probe_record
 * hides the password, repairs and cuts the texts before anything is stored; ProbeHistory::add then
 * numbers the record and appends it. Readers get shared pointers to const records, so a record
 * dropped by a later add stays valid for whoever still holds it.
 */
#include "exporter/probe_history.h"

#include "checks/display_text.h"
#include "checks/verdict.h"
#include "common/url_password.h"
#include "common/utf8.h"

namespace zun3 {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// `text` (UTF-8) cut to `max_bytes` at most on a character's boundary, its
// last bytes then `tail`.
void cut(std::string& text, std::size_t max_bytes, std::string_view tail) {
  if (text.size() <= max_bytes) {
    return;
  }
  // `tail` must not be longer than max_bytes, or this unsigned subtraction wraps.
  std::size_t end = max_bytes - tail.size();
  // Steps back while the first byte to be dropped is a UTF-8 continuation byte (10xxxxxx). With a
  // bound of 256 and the 3-byte "…", end starts at 253; if a character fills bytes 252 to 254, end
  // becomes 252 and the result has 255 bytes.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  text.resize(end);
  text += tail;
}

std::string shortened(std::string text, std::size_t max_bytes) {
  // Repaired before the cut: the boundary search relies on valid UTF-8, and a repair afterwards
  // could lengthen the text past its bound.
  text = repair_utf8(std::move(text));
  cut(text, max_bytes, kEllipsis);
  return text;
}

const Check* first_finding(const CheckList& checks) {
  const Check* warning = nullptr;
  for (const Check& check : checks) {
    if (check.status == CheckStatus::fail) {
      // A failure wins even after an earlier warning; a warning is returned only once the whole
      // list has been searched. The pointer is into `checks`.
      return &check;
    }
    if (check.status == CheckStatus::warn && warning == nullptr) {
      warning = &check;
    }
  }
  return warning;
}

}  // namespace

ProbeRecord probe_record(const Diagnosis& run, std::string_view target, std::string_view module,
                         std::string report) {
  ProbeRecord record;
  record.started_at = run.started_at;
  // The password is hidden while the URL is still whole; a cut made first could remove the parts
  // by which it is recognised.
  record.target = shortened(hide_password(target), kKeptTargetBytes);
  record.module = std::string(module);
  record.seconds = run.took.count();
  record.worst = worst_status(run.checks);
  for (const Probe& probe : run.probes) {
    if (probe.facts.cause != ProbeCause::none) {
      record.cause = probe.facts.cause;
      break;
    }
  }
  record.version = shortened(display_text(run.summary.status_version), kKeptFieldBytes);
  record.mode = shortened(display_text(run.summary.mode), kKeptFieldBytes);
  record.reason = shortened(display_text(run.summary.reason), kKeptFieldBytes);
  if (const Check* finding = first_finding(run.checks)) {
    // A detail can be as long as an answer: only its start is copied.
    record.finding = shortened(finding->name + ": " + finding->detail.prefix(kKeptFieldBytes + 1),
                               kKeptFieldBytes);
  }
  cut(report, kKeptReportBytes,
      "\n[the rest of this report is not kept: it runs past " +
          std::to_string(kKeptReportBytes / 1024) + " KiB]\n");
  record.report = std::move(report);
  return record;
}

ProbeHistory::ProbeHistory(std::size_t limit) : limit_(limit) {}

std::uint64_t ProbeHistory::add(ProbeRecord record) {
  auto kept = std::make_shared<ProbeRecord>(std::move(record));
  // The record dropped is freed once the lock is released.
  std::shared_ptr<const ProbeRecord> dropped;
  std::lock_guard lock(mutex_);
  // Numbered under the same lock as the push, so ids rise by one along the deque, which find
  // relies on.
  kept->id = ++last_id_;
  if (limit_ == 0) {
    return kept->id;
  }
  if (records_.size() == limit_) {
    dropped = std::move(records_.front());
    records_.pop_front();
  }
  records_.push_back(kept);
  return kept->id;
}

std::vector<std::shared_ptr<const ProbeRecord>> ProbeHistory::newest_first() const {
  std::lock_guard lock(mutex_);
  return {records_.rbegin(), records_.rend()};
}

std::shared_ptr<const ProbeRecord> ProbeHistory::find(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  // Covers ids already dropped as well as ids not yet given.
  if (records_.empty() || id < records_.front()->id || id > records_.back()->id) {
    return nullptr;
  }
  // Consecutive ids make the lookup a subtraction: with 5, 6 and 7 kept, id 7 is at index 2.
  return records_[id - records_.front()->id];
}

}  // namespace zun3
