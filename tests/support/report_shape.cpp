/*
 * Checks the fixed frame of a doctor report held in a RunResult: the text form line by line, the
 * JSON form by searching for landmarks. Both walk kCheckNames in order and end by tying the exit
 * status to the report, 2 when a check reads FAIL and 0 otherwise.
 */
#include "support/report_shape.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/report_lines.h"
#include "support/text_match.h"

namespace zun3::e2e {

const std::vector<std::string> kSummaryNames = {
    "status_version", "contract_version", "mode",           "safe_to_consume",
    "reason",         "config_present",   "api_key_present"};
const std::vector<std::string> kCheckNames = {
    "/status",        "/health",         "/contract",       "/metrics",   "version_consistency",
    "config_present", "api_key_present", "safe_to_consume", "secret_safe"};

void expect_text_report(const RunResult& run) {
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(is_utf8(run.out)) << head(run.out);
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  std::vector<std::string> lines = lines_of(run.out);
  // Six heading lines, seven summary lines, a blank, "Checks" and nine check lines make 24.
  // Stopping here on a mismatch keeps the fixed indexes below within the vector.
  ASSERT_EQ(lines.size(), 24u) << head(run.out);
  EXPECT_EQ(lines[0], "ZUN-3 Doctor Report");
  EXPECT_EQ(lines[1], "===================");
  EXPECT_TRUE(glob_match("Generated UTC: *-*-*T*:*:*+00:00", lines[2])) << lines[2];
  EXPECT_EQ(lines[3].rfind("Base URL: ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Summary");
  for (size_t i = 0; i < kSummaryNames.size(); ++i) {
    EXPECT_EQ(lines[6 + i].rfind("  " + kSummaryNames[i] + ": ", 0), 0u) << lines[6 + i];
  }
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "Checks");
  bool failed = false;
  for (size_t i = 0; i < kCheckNames.size(); ++i) {
    const std::string& line = lines[15 + i];
    bool known = false;
    for (std::string word : {"PASS", "WARN", "FAIL"}) {
      if (line.rfind("  [" + word + "] " + kCheckNames[i] + ": ", 0) == 0) {
        known = true;
        // A WARN is accepted but leaves the expected exit status at 0.
        failed |= word == "FAIL";
      }
    }
    EXPECT_TRUE(known) << line;
  }
  EXPECT_EQ(run.exit_code, failed ? 2 : 0) << head(run.out);
}

void expect_json_report(const RunResult& run) {
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::all_of(run.out.begin(), run.out.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return static_cast<unsigned char>(c) < 0x80;
  })) << head(run.out);
  EXPECT_EQ(run.out.rfind("{\n  \"base_url\": \"", 0), 0u) << head(run.out);
  ASSERT_GE(run.out.size(), 2u);
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
  EXPECT_NE(run.out.find("\n  \"schema\": \"zun3-doctor-report-v1\",\n"), std::string::npos);
  size_t at = 0;
  for (const std::string& name : kCheckNames) {
    // Each search starts at the previous hit, so a name that appears out of order is not found.
    at = run.out.find("\"name\": \"" + name + "\"", at);
    ASSERT_NE(at, std::string::npos) << name << "\n" << head(run.out);
  }
  bool failed = run.out.find("\"status\": \"FAIL\"") != std::string::npos;
  EXPECT_EQ(run.exit_code, failed ? 2 : 0) << head(run.out);
}

}  // namespace zun3::e2e
