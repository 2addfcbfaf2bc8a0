#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "exporter/exporter_config.h"
#include "exporter/exporter_metrics.h"
#include "exporter/trust_indexes.h"

namespace zun3 {

// Refuses a configuration that would let the exporter probe any address:
// one with neither targets.urls nor targets.networks, unless `allow_any`.
// The failure names `file`, the configuration's.
Result<void> check_allowlist(const ExporterConfig& config, bool allow_any, const std::string& file);

// The configuration in force, loaded from one file at start and again on
// each reload; every load is recorded in the metrics' reload families.
class ConfigReload {
 public:
  // Each configuration loaded has the trust of its modules prepared in
  // `trust` before it is put in force.
  ConfigReload(std::string path, bool allow_any, ExporterMetrics& metrics, TrustIndexes& trust);

  // Loads the file; on failure keeps the configuration in force, if any.
  Result<void> load();
  // load(), with a failure also logged on standard error.
  Result<void> reload();

  // The configuration in force; null before the first successful load.
  std::shared_ptr<const ExporterConfig> current() const;

 private:
  const std::string path_;
  const bool allow_any_;
  ExporterMetrics& metrics_;
  TrustIndexes& trust_;
  mutable std::mutex mutex_;
  std::shared_ptr<const ExporterConfig> current_;
};

}  // namespace zun3
