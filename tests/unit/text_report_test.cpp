// Cases: one small run, written as the text report for a file and for a
// terminal:
//   - the header, the seven summary values in their order (absent ones
//     None, others by their display text) and a line per check in the
//     run's order, with its word
//   - through a pipe or a file, daemon text is written exactly, but a lone
//     surrogate reads U+FFFD; on a terminal its controls are escaped too,
//     in the summary and in a check's detail alike
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.h"

namespace zun3 {
namespace {

JsonValue parse(std::string_view text) {
  Result<JsonValue> r = parse_json(text);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r.has_value() ? std::move(*r) : JsonValue();
}

// A run whose /contract answered with a reason holding an escape sequence
// and a lone surrogate, whose /status had no config_present, and whose
// /metrics probe failed with the daemon's bytes in its message.
struct Fixture {
  JsonValue status_version = parse(R"("1.4.2")");
  JsonValue contract_version = parse("2026");
  JsonValue mode = parse(R"("strict")");
  JsonValue safe_to_consume = parse("true");
  JsonValue reason = parse(R"("clocks\u001b[2J\ud800agree")");
  JsonValue api_key_present = parse("false");
  Summary summary;
  CheckList checks;
  Report report;

  Fixture() {
    summary.status_version = &status_version;
    summary.contract_version = &contract_version;
    summary.mode = &mode;
    summary.safe_to_consume = &safe_to_consume;
    summary.reason = &reason;
    summary.api_key_present = &api_key_present;
    add_check(checks, "/status", CheckStatus::pass, "HTTP 200");
    add_check(checks, "/metrics", CheckStatus::fail, "HTTP None said \x1b]0;owned\x07");
    add_check(checks, "config_present", CheckStatus::warn, "config_present=None");
    report.generated_at_utc = "2026-12-31T17:00:00+00:00";
    report.base_url = "http://ops:***@127.0.0.1:9095";
    report.summary = &summary;
    report.checks = &checks;
  }
};

std::string expected_report(std::string_view reason, std::string_view metrics_detail) {
  return "ZUN-3 Doctor Report\n"
         "===================\n"
         "Generated UTC: 2026-12-31T17:00:00+00:00\n"
         "Base URL: http://ops:***@127.0.0.1:9095\n"
         "\n"
         "Summary\n"
         "  status_version: 1.4.2\n"
         "  contract_version: 2026\n"
         "  mode: strict\n"
         "  safe_to_consume: True\n"
         "  reason: " +
         std::string(reason) +
         "\n"
         "  config_present: None\n"
         "  api_key_present: False\n"
         "\n"
         "Checks\n"
         "  [PASS] /status: HTTP 200\n"
         "  [FAIL] /metrics: " +
         std::string(metrics_detail) +
         "\n"
         "  [WARN] config_present: config_present=None\n";
}

TEST(TextReport, AFileGetsTheDaemonsTextExactlyButForLoneSurrogates) {
  Fixture f;
  EXPECT_EQ(text_report(f.report, TextDestination::file),
            expected_report("clocks\x1b[2J\xEF\xBF\xBD"
                            "agree",
                            "HTTP None said \x1b]0;owned\x07"));
}

TEST(TextReport, ATerminalGetsTheControlsEscaped) {
  Fixture f;
  EXPECT_EQ(text_report(f.report, TextDestination::terminal),
            expected_report("clocks\\x1b[2J\xEF\xBF\xBD"
                            "agree",
                            "HTTP None said \\x1b]0;owned\\x07"));
}

}  // namespace
}  // namespace zun3
