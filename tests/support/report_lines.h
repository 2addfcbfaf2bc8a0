#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace zun3::e2e {

// The four endpoint checks, in the order the doctor probes them.
inline const std::vector<std::string> kEndpoints = {"/status", "/health", "/contract", "/metrics"};

// The nine check lines of the text report against the fake daemon's healthy
// scenario.
inline const std::vector<std::string> kHealthyChecks = {
    "  [PASS] /status: HTTP 200",
    "  [PASS] /health: HTTP 200",
    "  [PASS] /contract: HTTP 200",
    "  [PASS] /metrics: HTTP 200",
    "  [PASS] version_consistency: status=1.4.2, contract=2026.1, metrics_daemon=1.4.2, "
    "metrics_contract=2026.1",
    "  [PASS] config_present: config_present=True",
    "  [PASS] api_key_present: api_key_present=True",
    "  [PASS] safe_to_consume: safe_to_consume=True, mode=strict, reason=all clocks agree",
    "  [PASS] secret_safe: Doctor reports presence booleans only. It does not print API keys or "
    "secret values.",
};

// The text split at line feeds, without them.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace zun3::e2e
