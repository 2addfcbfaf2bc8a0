#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zun3 {

// The user and password a module's runs give the daemon.
struct DaemonCredentials {
  std::string username;
  std::string password;
};

// How a run of one module probes: the per-wait timeout and the longest
// deadline in seconds, its own trust bundle and the daemon's credentials.
struct ProbeModule {
  std::string name;
  double timeout = 5;
  double deadline = 9.5;
  std::optional<std::string> ca_file;
  std::optional<DaemonCredentials> basic_auth;
};

// The targets the exporter may probe: base-URL prefixes and networks.
class TargetRules {
 public:
  // Why `base_url` is refused by the `urls` rule, in one line; nothing when
  // it is allowed (always, without the rule).
  std::optional<std::string> refusal(std::string_view base_url) const;
  // Whether a connection to `address` is allowed by the `networks` rule
  // (always, without the rule).
  bool allows_address(const sockaddr* address, socklen_t length) const;
  bool has_urls() const { return !urls_.empty(); }
  bool has_networks() const { return !networks_.empty(); }

 private:
  struct Network {
    int family = AF_INET;
    std::uint8_t bytes[16] = {};
    int prefix = 0;
  };
  std::vector<std::string> urls_;
  std::vector<Network> networks_;
  friend struct TargetRulesReader;
};

struct ExporterConfig {
  std::map<std::string, ProbeModule, std::less<>> modules;
  TargetRules targets;
  std::string source;  // the file it was read from
};

// Reads the exporter's YAML configuration; a failure names the file, the
// line and the key.
Result<ExporterConfig> load_exporter_config(const std::string& path);

}  // namespace zun3
