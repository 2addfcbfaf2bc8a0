/*
 * Feeds status and contract JSON and a metrics text through take_summary, read_build_info and
 * add_answer_checks, then compares the resulting checks as text lines. Checks are picked by
 * position, so their order is part of what is tested: version consistency comes first, then
 * config, API key, safe to consume and secret safety. A table covers the first, and one test with
 * three sets of answers covers the others.
 */
#include "checks/answer_checks.h"

#include <gtest/gtest.h>

#include "checks/verdict.h"
#include "json/document.h"

namespace zun3 {
namespace {

const char* kMetrics =
    "# TYPE zun3_build_info gauge\n"
    "zun3_build_info{daemon_version=\"1.4.2\",contract_version=\"2026.1\"} 1\n";

struct Outcome {
  CheckList checks;

  // Both JSON texts must parse, since the results are unwrapped unchecked. Status goes in first
  // and contract third; the other two places get a result with no JSON.
  Outcome(std::string_view status_json, std::string_view contract_json, std::string_view metrics) {
    FetchResult s, c, none;
    s.json = JsonDocument::parse(std::string(status_json)).value();
    c.json = JsonDocument::parse(std::string(contract_json)).value();
    Summary summary = take_summary(documents_of(s, none, c, none));
    add_answer_checks(checks, summary, read_build_info(metrics));
  }
  std::string line(size_t i) const {
    return std::string(status_word(checks.at(i).status)) + " " + checks[i].name + ": " +
           checks[i].detail.text();
  }
};

struct VersionCase {
  const char* name;
  const char* status;
  const char* contract;
  std::string metrics;
  const char* expected;
};

class VersionConsistency : public testing::TestWithParam<VersionCase> {};

// The count is asserted first, so a short list ends the test before a line is read from it.
TEST_P(VersionConsistency, Judges) {
  Outcome run(GetParam().status, GetParam().contract, GetParam().metrics);
  ASSERT_EQ(run.checks.size(), 5u);
  EXPECT_EQ(run.line(0), GetParam().expected);
}

// Expected when a version is missing, empty or false. This outranks a mismatch elsewhere: in
// NoStatusVersion the contract's 9 differs from the metrics' 2026.1, yet the line warns instead of
// failing. The number 7 still counts as a version, so that row is compared and fails.
const char* kWarn = "WARN version_consistency: Could not fully verify version consistency";

// clang-format off
const VersionCase kVersionCases[] = {
    {"AllFourAgree", R"({"version": "1.4.2"})", R"({"version": "2026.1"})", kMetrics,
     "PASS version_consistency: status=1.4.2, contract=2026.1, metrics_daemon=1.4.2, metrics_contract=2026.1"},
    {"DaemonVersionsDiffer", R"({"version": "1.5.0"})", R"({"version": "2026.1"})", kMetrics,
     "FAIL version_consistency: status=1.5.0, contract=2026.1, metrics_daemon=1.4.2, metrics_contract=2026.1"},
    // A number never equals a label, whatever its digits.
    {"NumberAgainstLabel", R"({"version": 7})", R"({"version": "2026.1"})",
     R"(zun3_build_info{daemon_version="7",contract_version="2026.1"} 1)",
     "FAIL version_consistency: status=7, contract=2026.1, metrics_daemon=7, metrics_contract=2026.1"},
    {"NoBuildInfo", R"({"version": "1.5.0"})", R"({"version": "2026.1"})", "", kWarn},
    {"EmptyMetricsDaemonVersion", R"({"version": "1.5.0"})", R"({"version": "x"})",
     R"(zun3_build_info{daemon_version="",contract_version="2026.1"} 1)", kWarn},
    {"EmptyStatusVersion", R"({"version": ""})", R"({"version": "2026.1"})", kMetrics, kWarn},
    {"NoStatusVersion", R"({})", R"({"version": "9"})", kMetrics, kWarn},
    {"ContractVersionNotAString", R"({"version": "1.4.2"})", R"({"version": false})", kMetrics, kWarn},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, VersionConsistency, testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadinessChecks, StrictTruthDecides) {
  Outcome good(R"({"config_present": true, "api_key_present": true})",
               R"({"safe_to_consume": true, "mode": "strict", "reason": "ok"})", "");
  EXPECT_EQ(good.line(1), "PASS config_present: config_present=True");
  EXPECT_EQ(good.line(2), "PASS api_key_present: api_key_present=True");
  EXPECT_EQ(good.line(3), "PASS safe_to_consume: safe_to_consume=True, mode=strict, reason=ok");
  EXPECT_EQ(good.line(4),
            "PASS secret_safe: Doctor reports presence booleans only. It does not print API keys "
            "or secret values.");

  // 1 and "true" are truthy but not the boolean, so both warn. The detail tells them apart: a
  // boolean is shown as True, the string as its bare text true. Inside a list a string is quoted
  // and 1.0 keeps its decimal, while the absent mode reads None.
  Outcome odd(R"({"config_present": 1, "api_key_present": "true"})",
              R"({"safe_to_consume": false, "reason": ["a", 1.0]})", "");
  EXPECT_EQ(odd.line(1), "WARN config_present: config_present=1");
  EXPECT_EQ(odd.line(2), "WARN api_key_present: api_key_present=true");
  EXPECT_EQ(odd.line(3),
            "WARN safe_to_consume: safe_to_consume=False, mode=None, reason=['a', 1.0]");

  Outcome empty("{}", "{}", "");
  EXPECT_EQ(empty.line(1), "WARN config_present: config_present=None");
  // Answers without any of the fields may lower the result to a warning, but no check may fail
  // because of them.
  EXPECT_NE(worst_status(empty.checks), CheckStatus::fail);
}

}  // namespace
}  // namespace zun3
