#include "support/probe_answers.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/report_lines.h"

namespace zun3::e2e {

const std::map<std::string, std::string_view>& healthy_bodies() {
  static const std::map<std::string, std::string_view> bodies = {
      {"/status", kHealthyStatusBody},
      {"/health", kHealthyHealthBody},
      {"/contract", kHealthyContractBody},
      {"/metrics", kHealthyMetricsBody}};
  return bodies;
}

std::map<std::string, std::string> healthy_tls_bodies() {
  std::map<std::string, std::string> files;
  for (const auto& [path, body] : healthy_bodies()) {
    files[path.substr(1)] = body;
  }
  return files;
}

std::vector<std::string> request_lines_for(const std::vector<std::string>& paths) {
  std::vector<std::string> lines;
  for (const std::string& path : paths) {
    lines.push_back("request GET " + path);
  }
  return lines;
}

std::vector<std::string> endpoint_check_lines(const std::map<std::string, std::string>& failed) {
  std::vector<std::string> lines;
  for (const std::string& endpoint : kEndpoints) {
    auto it = failed.find(endpoint);
    lines.push_back(it == failed.end() ? "  [PASS] " + endpoint + ": HTTP 200"
                                       : "  [FAIL] " + endpoint + ": HTTP None " + it->second);
  }
  return lines;
}

void expect_report_lines(const RunResult& run, const std::vector<std::string>& expected) {
  std::vector<std::string> lines = lines_of(run.out);
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
        << "missing: " << line << "\n"
        << run.out;
  }
}

RunResult run_doctor_with_trust(const std::vector<std::string>& trust,
                                const std::string& base_url) {
  return run_trusting(trust, {DOCTOR_BIN, "--base-url", base_url, "--timeout", "5"});
}

}  // namespace zun3::e2e
