/*
 * Pins how metric_label_value finds a label in a metrics text, given the metric's name and the
 * label's. The table fixes the line matching, the splitting of labels and the trimming of values;
 * two further tests cover odd metric names and a long body. The expected results include lenient
 * readings of malformed lines, so a stricter parser would fail here.
 */
#include "probe/metric_label.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

struct LabelCase {
  const char* name;
  std::string body;
  // nullopt means that no matching line carries the label; an empty string means that the label is
  // there with an empty value.
  std::optional<std::string> daemon_version;
};

class MetricLabelValue : public testing::TestWithParam<LabelCase> {};

TEST_P(MetricLabelValue, FindsTheLabel) {
  EXPECT_EQ(metric_label_value(GetParam().body, "zun3_build_info", "daemon_version"),
            GetParam().daemon_version);
}

// Has no line break at its end, so that cases can put different separators around it.
const std::string kLine = R"(zun3_build_info{daemon_version="1.4.2",contract_version="2026.1"} 1)";

// Commas and the closing brace cut even inside quotes: "1,4" splits after the 1, and stripping the
// leftover quote gives 1. Whitespace is trimmed outside the quotes but kept within them, and a
// backslash does not protect a quote, so a\" yields a\. The name must start a line and be followed
// directly by the brace. The separator cases place the metric after one character each: those that
// count as line breaks let it match, while \x1f leaves it in mid-line and gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetricLabelValue,
    testing::Values(
        LabelCase{"plain", kLine + "\n", "1.4.2"}, LabelCase{"empty_body", "", std::nullopt},
        LabelCase{"spaces_trimmed", R"(zun3_build_info{ daemon_version = " 1.4 " } 1)", " 1.4 "},
        LabelCase{"quoted_comma_cuts", R"(zun3_build_info{daemon_version="1,4"} 1)", "1"},
        LabelCase{"quoted_brace_cuts", R"(zun3_build_info{daemon_version="1}4"} 1)", "1"},
        LabelCase{"empty_value", R"(zun3_build_info{daemon_version=""} 1)", ""},
        LabelCase{"escaped_quote_kept", R"(zun3_build_info{daemon_version="a\""} 1)", "a\\"},
        LabelCase{"all_quotes_stripped", R"(zun3_build_info{daemon_version="""x"""} 1)", "x"},
        LabelCase{"no_closing_brace", "zun3_build_info{daemon_version=\"9\"", "9"},
        LabelCase{"comment_line", "# zun3_build_info{daemon_version=\"1\"} 1", std::nullopt},
        LabelCase{"space_after_name", "zun3_build_info {daemon_version=\"1\"} 1", std::nullopt},
        LabelCase{"longer_name", "zun3_build_info_x{daemon_version=\"1\"} 1", std::nullopt},
        LabelCase{"leading_space", " " + kLine, std::nullopt},
        LabelCase{"mid_line", "x " + kLine, std::nullopt},
        LabelCase{
            "later_line_carries_it",
            "zun3_build_info{contract_version=\"1\"} 1\nzun3_build_info{daemon_version=\"2\"} 1\n",
            "2"},
        LabelCase{"first_match_wins", kLine + "\n" + R"(zun3_build_info{daemon_version="9"} 1)",
                  "1.4.2"},
        LabelCase{"key_must_match_exactly",
                  R"(zun3_build_info{Daemon_version="1",daemon_versionx="2"} 1)", std::nullopt},
        LabelCase{"piece_without_equals", R"(zun3_build_info{junk,daemon_version="3"} 1)", "3"},
        LabelCase{"value_with_equals", R"(zun3_build_info{daemon_version="a=b"} 1)", "a=b"},
        LabelCase{"crlf", "x 1\r\n" + kLine + "\r\n", "1.4.2"},
        LabelCase{"cr", "x 1\r" + kLine, "1.4.2"}, LabelCase{"vt", "x\v" + kLine, "1.4.2"},
        LabelCase{"ff", "x\f" + kLine, "1.4.2"}, LabelCase{"fs", "x\x1c" + kLine, "1.4.2"},
        LabelCase{"rs", "x\x1e" + kLine, "1.4.2"},
        LabelCase{"us_is_no_break", "x\x1f" + kLine, std::nullopt},
        LabelCase{"nel", "x\xC2\x85" + kLine, "1.4.2"},
        LabelCase{"ls", "x\xE2\x80\xA8" + kLine, "1.4.2"},
        LabelCase{"ps", "x\xE2\x80\xA9" + kLine, "1.4.2"},
        LabelCase{"break_ends_the_line",
                  "zun3_build_info{contract_version=\"1\"\ndaemon_version=\"2\"}", std::nullopt},
        LabelCase{"nel_ends_the_line", "zun3_build_info{daemon_version=\"1\xC2\x85\"}", "1"},
        LabelCase{"unicode_space_trimmed",
                  "zun3_build_info{daemon_version=\xC2\xA0\"v\"\xE3\x80\x80}", "v"}),
    [](const testing::TestParamInfo<LabelCase>& info) { return std::string(info.param.name); });

// An empty metric name matches a line that starts with the brace. A name containing a newline
// finds nothing, because matching stays within one line, although a plain search of the whole body
// would find "m\n{" in the second case.
TEST(MetricLabelValue, OddMetricNamesNeverMatchAcrossLines) {
  EXPECT_EQ(metric_label_value("{a=\"1\"}\nx", "", "a"), "1");
  EXPECT_EQ(metric_label_value("m\n{a=\"1\"}", "m\n", "a"), std::nullopt);
  EXPECT_EQ(metric_label_value("\n\n{a=1}", "\n", "a"), std::nullopt);
}

// Half of the 200000 lines before the last carry the right metric without the wanted label, so the
// search must go on past each of them. The last line has no line break and must still be read.
TEST(MetricLabelValue, ScansLargeBodiesToTheLastLine) {
  std::string body;
  for (int i = 0; i < 100000; ++i) {
    body += "zun3_filler_total{i=\"" + std::to_string(i) + "\"} 1\n";
    body += "zun3_build_info{other=\"x\"} 1\n";
  }
  body += kLine;
  EXPECT_EQ(metric_label_value(body, "zun3_build_info", "contract_version"), "2026.1");
}

}  // namespace
}  // namespace zun3
