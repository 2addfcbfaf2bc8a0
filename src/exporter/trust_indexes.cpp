/*
 * Holds one shared index for each bundle in a map guarded by a mutex, and does the slow file work
 * without holding that mutex. prepare decides which bundles the map holds, while refresh only
 * swaps the index of a bundle still in it. index_for hands out a shared_ptr, so an index taken
 * before a swap lives on until its last user lets go. TrustWatch calls refresh from its own thread
 * and keeps a reference, so the TrustIndexes must outlive it.
 */
#include "exporter/trust_indexes.h"

#include <chrono>
#include <new>
#include <set>
#include <vector>

#include "probe/shared_trust.h"

namespace zun3 {

void TrustIndexes::prepare(const ExporterConfig& config) {
  std::set<std::optional<std::string>> named;
  for (const auto& [name, module] : config.modules) {
    named.insert(module.ca_file);
  }
  std::map<std::optional<std::string>, std::shared_ptr<const TrustIndex>> kept;
  {
    std::lock_guard lock(mutex_);
    for (const auto& bundle : named) {
      if (auto it = indexes_.find(bundle); it != indexes_.end()) {
        kept.insert(*it);
      }
    }
  }
  // Reading the files happens outside the lock: the runs go on meanwhile.
  for (const auto& bundle : named) {
    if (!kept.contains(bundle)) {
      kept.emplace(bundle, build_trust_index(bundle));
    }
  }
  std::lock_guard lock(mutex_);
  indexes_ = std::move(kept);
}

std::shared_ptr<const TrustIndex> TrustIndexes::index_for(
    const std::optional<std::string>& bundle) const {
  std::lock_guard lock(mutex_);
  auto it = indexes_.find(bundle);
  return it == indexes_.end() ? nullptr : it->second;
}

void TrustIndexes::refresh() {
  std::map<std::optional<std::string>, std::shared_ptr<const TrustIndex>> now;
  {
    std::lock_guard lock(mutex_);
    now = indexes_;
  }
  std::vector<std::optional<std::string>> changed;
  for (const auto& [bundle, index] : now) {
    if (index->changed()) {
      changed.push_back(bundle);
    }
  }
  for (const auto& bundle : changed) {
    std::shared_ptr<const TrustIndex> rebuilt = build_trust_index(bundle);
    std::lock_guard lock(mutex_);
    // A prepare may have dropped the bundle during the rebuild; the new index is then discarded,
    // not put back.
    if (auto it = indexes_.find(bundle); it != indexes_.end()) {
      it->second = std::move(rebuilt);
    }
  }
}

TrustWatch::TrustWatch(TrustIndexes& indexes)
    : thread_([this, &indexes] {
        std::unique_lock lock(mutex_);
        // A timeout returns false and runs a round; stopping_ returns true and ends the loop.
        while (!wake_.wait_for(lock, std::chrono::seconds(2), [this] { return stopping_; })) {
          lock.unlock();
          try {
            indexes.refresh();
          } catch (const std::bad_alloc&) {
            // The indexes in force stay; the next round tries again.
          }
          lock.lock();
        }
      }) {}

TrustWatch::~TrustWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

}  // namespace zun3
