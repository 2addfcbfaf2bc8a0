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

// The same glob for each endpoint's check line: "{endpoint}" is replaced.
inline std::vector<std::string> per_endpoint(
    const std::string& pattern, const std::vector<std::string>& endpoints = kEndpoints) {
  std::vector<std::string> lines;
  for (const std::string& endpoint : endpoints) {
    std::string line = pattern;
    for (size_t at; (at = line.find("{endpoint}")) != std::string::npos;) {
      line.replace(at, 10, endpoint);
    }
    lines.push_back(line);
  }
  return lines;
}

// The server's "request GET ..." line for each endpoint under `prefix`.
inline std::vector<std::string> request_lines(const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& endpoint : kEndpoints) {
    lines.push_back("request GET " + prefix + endpoint);
  }
  return lines;
}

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
