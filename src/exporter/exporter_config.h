#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "exporter/target_rules.h"

namespace zun3 {

// The exporter's configuration file (--config.file), YAML:
//
//   modules:
//     NAME:                      # letters, digits, '_', '-' and '.'
//       timeout: 5               # seconds each wait may take, as --timeout
//       deadline: 9.5            # seconds a run may take at most
//       ca_file: ca.pem          # the one bundle trusted, as the plugin's --ca-cert
//       basic_auth: {username: USER, password_file: FILE}
//   targets:
//     urls: [https://*.zun3.internal/]   # target_rules.h
//     networks: [10.0.0.0/8, fd00::/8]
//
// Every key is optional. Files named in it are taken relative to its folder
// and must be regular files that can be read when it is loaded.

// The daemon's credentials: the password is read from its file at load, its
// last line ending left out.
struct DaemonCredentials {
  std::string username;
  std::string password;
  std::string password_file;  // as found from the configuration's folder
};

struct ProbeModule {
  std::string name;
  double timeout = 5;                  // per-wait seconds, positive, +infinity included
  double deadline = 9.5;               // seconds, a run's upper bound, positive
  std::optional<std::string> ca_file;  // as found from the configuration's folder
  std::optional<DaemonCredentials> basic_auth;
};

inline constexpr std::string_view kDefaultModule = "default";

struct ExporterConfig {
  // Always holds kDefaultModule, built in when the file has none.
  std::map<std::string, ProbeModule, std::less<>> modules;
  TargetRules targets;
  std::string source;  // the file's path
};

// A module's name: 1 to 64 letters, digits, '_', '-' and '.'.
bool is_module_name(std::string_view name);

// The configuration in the file at `path`, or the first thing wrong with it
// as "FILE:LINE: KEY: what" (exporter/yaml_reading.h), never quoting a
// password.
Result<ExporterConfig> load_exporter_config(const std::string& path);

// The configuration in force as YAML a file could hold, passwords left out.
std::string config_text(const ExporterConfig& config);

}  // namespace zun3
