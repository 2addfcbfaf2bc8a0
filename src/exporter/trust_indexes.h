#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "exporter/exporter_config.h"
#include "probe/tls/trust_index.h"

namespace zun3 {

// The trust the exporter's runs share: one immutable index for each bundle
// the configuration's modules name, and one of the system's certificates
// for the modules that name none, built outside any run and rebuilt once
// their files change. A run uses the index it started with, whatever a
// rebuild does meanwhile.
class TrustIndexes {
 public:
  // Builds the index of every bundle `config` names that has none yet; the
  // indexes of bundles it no longer names are dropped. May throw
  // std::bad_alloc.
  void prepare(const ExporterConfig& config);

  // The index of the module's bundle (none: the system's); null when none
  // was prepared for it, the run then reading its own trust.
  std::shared_ptr<const TrustIndex> index_for(const std::optional<std::string>& bundle) const;

  // Rebuilds every index whose files changed since it was built. May throw
  // std::bad_alloc, leaving the indexes it had not rebuilt as they were.
  void refresh();

 private:
  mutable std::mutex mutex_;
  std::map<std::optional<std::string>, std::shared_ptr<const TrustIndex>> indexes_;
};

// Refreshes the indexes every two seconds on a thread of its own, outside
// any run, until it is destroyed.
class TrustWatch {
 public:
  explicit TrustWatch(TrustIndexes& indexes);
  ~TrustWatch();
  TrustWatch(const TrustWatch&) = delete;
  TrustWatch& operator=(const TrustWatch&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zun3
