#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"

// A healthy daemon's four answers as raw bodies, and the doctor's text report
// read line by line against them: for suites whose servers script their
// bytes (RawServer, TlsServer) rather than run the fake daemon.
namespace zun3::e2e {

// The answers behind kHealthyChecks.
inline constexpr std::string_view kHealthyStatusBody =
    R"({"version": "1.4.2", "config_present": true, "api_key_present": true})";
inline constexpr std::string_view kHealthyHealthBody = R"({"status": "ok"})";
inline constexpr std::string_view kHealthyContractBody =
    R"({"version": "2026.1", "safe_to_consume": true, "mode": "strict", "reason": "all clocks agree"})";
inline constexpr std::string_view kHealthyMetricsBody =
    "zun3_build_info{daemon_version=\"1.4.2\",contract_version=\"2026.1\"} 1\n";

// Each endpoint's path and its healthy body.
const std::map<std::string, std::string_view>& healthy_bodies();

// The same bodies for a TlsServer: each under its endpoint's name without
// the slash.
std::map<std::string, std::string> healthy_tls_bodies();

// The server's "request GET <path>" line for each of `paths`, in order.
std::vector<std::string> request_lines_for(const std::vector<std::string>& paths);

// The four endpoint check lines: "[PASS] ...: HTTP 200" but where `failed`
// gives an endpoint's message.
std::vector<std::string> endpoint_check_lines(const std::map<std::string, std::string>& failed);

// Fails the current test for each of `expected` missing from the lines of
// the run's standard output.
void expect_report_lines(const RunResult& run, const std::vector<std::string>& expected);

// The doctor against `base_url` with a 5 s timeout, only `trust` (e.g.
// "SSL_CERT_FILE=...") naming extra trust.
RunResult run_doctor_with_trust(const std::vector<std::string>& trust, const std::string& base_url);

}  // namespace zun3::e2e
