#include "probe/metric_label.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/utf8.h"

namespace zun3 {
namespace {

struct LabelCase {
  const char* name;
  std::string body;
  std::optional<std::string> daemon_version;
};

class MetricLabelValue : public testing::TestWithParam<LabelCase> {};

TEST_P(MetricLabelValue, FindsTheLabel) {
  EXPECT_EQ(metric_label_value(GetParam().body, "zun3_build_info", "daemon_version"),
            GetParam().daemon_version);
}

const std::string kLine = R"(zun3_build_info{daemon_version="1.4.2",contract_version="2026.1"} 1)";

// clang-format off
const LabelCase kLabelCases[] = {
    {"plain", kLine + "\n", "1.4.2"},
    {"empty_body", "", std::nullopt},
    {"spaces_trimmed", R"(zun3_build_info{ daemon_version = " 1.4 " } 1)", " 1.4 "},
    {"quoted_comma_cuts", R"(zun3_build_info{daemon_version="1,4"} 1)", "1"},
    {"quoted_brace_cuts", R"(zun3_build_info{daemon_version="1}4"} 1)", "1"},
    {"empty_value", R"(zun3_build_info{daemon_version=""} 1)", ""},
    {"escaped_quote_kept", R"(zun3_build_info{daemon_version="a\""} 1)", "a\\"},
    {"all_quotes_stripped", R"(zun3_build_info{daemon_version="""x"""} 1)", "x"},
    {"no_closing_brace", "zun3_build_info{daemon_version=\"9\"", "9"},
    {"comment_line", "# zun3_build_info{daemon_version=\"1\"} 1", std::nullopt},
    {"space_after_name", "zun3_build_info {daemon_version=\"1\"} 1", std::nullopt},
    {"longer_name", "zun3_build_info_x{daemon_version=\"1\"} 1", std::nullopt},
    {"leading_space", " " + kLine, std::nullopt},
    {"mid_line", "x " + kLine, std::nullopt},
    {"later_line_carries_it", "zun3_build_info{contract_version=\"1\"} 1\nzun3_build_info{daemon_version=\"2\"} 1\n", "2"},
    {"first_match_wins", kLine + "\n" + R"(zun3_build_info{daemon_version="9"} 1)", "1.4.2"},
    {"key_must_match_exactly", R"(zun3_build_info{Daemon_version="1",daemon_versionx="2"} 1)", std::nullopt},
    {"piece_without_equals", R"(zun3_build_info{junk,daemon_version="3"} 1)", "3"},
    {"value_with_equals", R"(zun3_build_info{daemon_version="a=b"} 1)", "a=b"},
    {"crlf", "x 1\r\n" + kLine + "\r\n", "1.4.2"},
    {"cr", "x 1\r" + kLine, "1.4.2"},
    {"vt", "x\v" + kLine, "1.4.2"},
    {"ff", "x\f" + kLine, "1.4.2"},
    {"fs", "x\x1c" + kLine, "1.4.2"},
    {"rs", "x\x1e" + kLine, "1.4.2"},
    {"us_is_no_break", "x\x1f" + kLine, std::nullopt},
    {"nel", "x\xC2\x85" + kLine, "1.4.2"},
    {"ls", "x\xE2\x80\xA8" + kLine, "1.4.2"},
    {"ps", "x\xE2\x80\xA9" + kLine, "1.4.2"},
    {"break_ends_the_line", "zun3_build_info{contract_version=\"1\"\ndaemon_version=\"2\"}", std::nullopt},
    {"nel_ends_the_line", "zun3_build_info{daemon_version=\"1\xC2\x85\"}", "1"},
    {"unicode_space_trimmed", "zun3_build_info{daemon_version=\xC2\xA0\"v\"\xE3\x80\x80}", "v"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, MetricLabelValue, testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MetricLabelValue, OddMetricNamesNeverMatchAcrossLines) {
  EXPECT_EQ(metric_label_value("{a=\"1\"}\nx", "", "a"), "1");
  EXPECT_EQ(metric_label_value("m\n{a=\"1\"}", "m\n", "a"), std::nullopt);
  EXPECT_EQ(metric_label_value("\n\n{a=1}", "\n", "a"), std::nullopt);
}

TEST(MetricLabelValue, ScansLargeBodiesToTheLastLine) {
  std::string body;
  for (int i = 0; i < 100000; ++i) {
    body += "zun3_filler_total{i=\"" + std::to_string(i) + "\"} 1\n";
    body += "zun3_build_info{other=\"x\"} 1\n";
  }
  body += kLine;
  EXPECT_EQ(metric_label_value(body, "zun3_build_info", "contract_version"), "2026.1");
}

// Bodies for the streaming filter, each cut at every byte position: the
// kept lines must answer as the whole decoded body does.
struct StreamCase {
  const char* name;
  std::string body;
};

const StreamCase kStreamCases[] = {
    {"plain", kLine + "\n"},
    {"empty", ""},
    {"prefix_at_the_very_start_without_break", R"(zun3_build_info{daemon_version="9")"},
    {"crlf_between_lines", "x 1\r\n" + kLine + "\r\nzun3_build_info{daemon_version=\"2\"}\r\n"},
    {"cr_alone", "x 1\r" + kLine},
    {"breaks_of_every_kind",
     "a\vb\fc\x1c"
     "d\x1d"
     "e\x1e"
     "f\xC2\x85"
     "g\xE2\x80\xA8"
     "h\xE2\x80\xA9" +
         kLine},
    {"wide_breaks_inside_the_line",
     "zun3_build_info{contract_version=\"a\xC2\x85"
     "b\"}\n"
     "zun3_build_info{daemon_version=\"c\xE2\x80\xA9"
     "d\"}\n" +
         kLine},
    {"lone_0x85_is_no_break", "x\x85" + kLine + "\nzun3_build_info{daemon_version=\"2\"}"},
    {"invalid_bytes_in_values",
     "zun3_build_info{daemon_version=\"\xF0\x9F\x98\", contract_version=\"\xC0\xAF\xED\xA0\x80"
     "\xE2\x80\"}\n"},
    {"invalid_bytes_then_a_break", "x\xE2\x80\xE2\x80\xA8" + kLine + "\xF0\n"},
    {"invalid_lead_before_a_break", "x\xF0\xE2\x80\xA8" + kLine},
    {"prefix_mid_line_never_counts",
     "a zun3_build_info{daemon_version=no}\nzun3_build_infozun3_build_info{daemon_version=no}\n"
     "zun3_build_info_x{daemon_version=no}\n zun3_build_info{daemon_version=no}\n" +
         kLine},
    {"prefix_begun_twice",
     "zun3_build_in\nzun3_build_inzun3_build_info{}\nzun3_build_info{"
     "daemon_version=\"r\"}"},
    {"first_line_wins",
     kLine + "\n" + R"(zun3_build_info{daemon_version="9",contract_version="8"})"},
    {"later_line_carries_it",
     "zun3_build_info{} 1\nzun3_build_info{contract_version=\"1\"} 1\nzun3_build_info{x=\"y\"}\n"
     "zun3_build_info{daemon_version=\"2\", contract_version=\"3\"} 1\n"},
    {"text_after_the_brace",
     "zun3_build_info{daemon_version=\"1}4\"} zun3_build_info{contract_version=\"2\"}\n"
     "zun3_build_info{contract_version=\"3\"}"},
};

// Feeds `body` in the pieces that `cuts` (sorted positions) make.
std::string kept_text(const std::string& body, const std::vector<size_t>& cuts,
                      std::vector<std::string> labels) {
  MetricLineFilter filter("zun3_build_info", std::move(labels));
  size_t from = 0;
  for (size_t cut : cuts) {
    filter.feed(std::string_view(body).substr(from, cut - from));
    from = cut;
  }
  filter.feed(std::string_view(body).substr(from));
  filter.finish();
  return filter.kept();
}

class MetricLineFilterCuts : public testing::TestWithParam<StreamCase> {};

TEST_P(MetricLineFilterCuts, KeepsWhatAnswersAsTheWholeBody) {
  const std::string& body = GetParam().body;
  const std::string whole = repair_utf8(body);
  const std::vector<std::string> wanted = {"daemon_version", "contract_version"};
  auto expect_same = [&](const std::string& kept, const std::vector<std::string>& labels,
                         const std::string& how) {
    for (const std::string& label : labels) {
      EXPECT_EQ(metric_label_value(kept, "zun3_build_info", label),
                metric_label_value(whole, "zun3_build_info", label))
          << label << ", " << how << ", kept: " << kept;
    }
  };
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    expect_same(kept_text(body, {cut}, wanted), wanted, "cut at " + std::to_string(cut));
    expect_same(kept_text(body, {cut}, {"contract_version"}), {"contract_version"},
                "one label, cut at " + std::to_string(cut));
  }
  std::vector<size_t> every_byte;
  for (size_t cut = 1; cut < body.size(); ++cut) {
    every_byte.push_back(cut);
  }
  expect_same(kept_text(body, every_byte, wanted), wanted, "one-byte pieces");
  // With no labels every line that begins with the prefix is kept, so any
  // label reads as in the whole body.
  std::string all = kept_text(body, every_byte, {});
  EXPECT_EQ(all, kept_text(body, {}, {}));
  expect_same(all, {"daemon_version", "contract_version", "x", "i"}, "no labels given");
}

INSTANTIATE_TEST_SUITE_P(Bodies, MetricLineFilterCuts, testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MetricLineFilter, KeepsOnlyLinesThatGiveAValue) {
  MetricLineFilter filter("zun3_build_info", {"daemon_version", "contract_version"});
  for (int i = 0; i < 10000; ++i) {
    filter.feed("zun3_filler_total{i=\"" + std::to_string(i) + "\"} 1\n");
    filter.feed("zun3_build_info{other=\"x\"} 1\n");
  }
  EXPECT_EQ(filter.kept(), "");
  filter.feed("zun3_build_info{daemon_version=\"1.4.2\"} 1\n");
  filter.feed("zun3_build_info{daemon_version=\"9\",contract_version=\"2026.1\"} 1\n");
  // Both labels have their values: the rest is not read.
  filter.feed("zun3_build_info{daemon_version=\"8\",contract_version=\"7\"} 1\n");
  filter.finish();
  EXPECT_EQ(filter.kept(),
            "zun3_build_info{daemon_version=\"1.4.2\"}\n"
            "zun3_build_info{daemon_version=\"9\",contract_version=\"2026.1\"}\n");
}

TEST(MetricLineFilter, MetricNamesHoldingABreakNeverMatch) {
  MetricLineFilter filter("m\n", {"a"});
  filter.feed("m\n{a=\"1\"}\nm\n{a=1}");
  filter.finish();
  EXPECT_EQ(filter.kept(), "");
}

}  // namespace
}  // namespace zun3
