/*
 * Loads a configuration and puts it in force only after it has been read, passed the allowlist
 * check and had its trust prepared. The slow work runs without the mutex, which guards just the
 * pointer swap. A caller of current() shares ownership, so its configuration outlives a later
 * reload.
 */
#include "exporter/config_reload.h"

#include <chrono>

#include "cli/program_shell.h"
#include "exporter/logfmt.h"

namespace zun3 {

Result<void> check_allowlist(const ExporterConfig& config, bool allow_any,
                             const std::string& file) {
  if (allow_any || config.targets.has_urls() || config.targets.has_networks()) {
    return {};
  }
  return Failure{file +
                 ": targets: neither urls nor networks is given, so any address could be "
                 "probed; give one, or start with --target.allow-any"};
}

ConfigReload::ConfigReload(std::string path, bool allow_any, ExporterMetrics& metrics,
                           TrustIndexes& trust)
    : path_(std::move(path)), allow_any_(allow_any), metrics_(metrics), trust_(trust) {}

Result<void> ConfigReload::load() {
  Result<ExporterConfig> loaded = load_exporter_config(path_);
  // A failed read and a refused allowlist end in the same result, which decides all that follows.
  Result<void> allowed =
      loaded ? check_allowlist(*loaded, allow_any_, path_) : Failure{loaded.error()};
  if (allowed) {
    try {
      trust_.prepare(*loaded);
    } catch (const std::bad_alloc&) {
      // Running out of memory becomes an ordinary failed load, so the configuration in force
      // stays.
      allowed = Failure{"out of memory reading the trusted certificates of " + path_};
    }
  }
  auto now = std::chrono::system_clock::now();
  // Must come before the early return below, or failed loads would go unrecorded.
  metrics_.config_loaded(allowed.has_value(),
                         std::chrono::duration<double>(now.time_since_epoch()).count());
  if (!allowed) {
    return allowed;
  }
  auto config = std::make_shared<const ExporterConfig>(std::move(*loaded));
  std::lock_guard lock(mutex_);
  current_ = std::move(config);
  return {};
}

Result<void> ConfigReload::reload() {
  Result<void> loaded = load();
  if (!loaded) {
    write_error(logfmt_line(std::chrono::system_clock::now(), "error",
                            "cannot reload the configuration; the one in force stays",
                            {{"file", path_}, {"err", loaded.error()}}));
  }
  return loaded;
}

std::shared_ptr<const ExporterConfig> ConfigReload::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace zun3
