/*
 * Checks two ways to read a label from a metrics text. metric_label_value searches a complete body
 * for the first line that carries the label. MetricLineFilter takes the body in pieces through
 * feed, is ended with finish, and gives in kept a shorter text to search instead. The filter tests
 * tie the two together: for every way of cutting a body, metric_label_value must give the same
 * answer from the kept lines as from the whole body after repair_utf8.
 */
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
  // nullopt means that no line gives the label, which differs from the empty string that
  // EmptyValue expects.
  std::optional<std::string> daemon_version;
};

class MetricLabelValue : public testing::TestWithParam<LabelCase> {};

// The metric name must start a line and be followed at once by the brace. Quotes do not protect
// what is inside them: daemon_version="1,4" is cut at the comma, and the quote is then stripped
// from "1, which leaves 1.
TEST_P(MetricLabelValue, FindsTheLabel) {
  EXPECT_EQ(metric_label_value(GetParam().body, "zun3_build_info", "daemon_version"),
            GetParam().daemon_version);
}

// Has to stay above the case tables: they are built from it at start-up, and variables in one
// source file are initialised in the order they are written.
const std::string kLine = R"(zun3_build_info{daemon_version="1.4.2",contract_version="2026.1"} 1)";

// clang-format off
const LabelCase kLabelCases[] = {
    {"Plain", kLine + "\n", "1.4.2"},
    {"EmptyBody", "", std::nullopt},
    {"SpacesTrimmed", R"(zun3_build_info{ daemon_version = " 1.4 " } 1)", " 1.4 "},
    {"QuotedCommaCuts", R"(zun3_build_info{daemon_version="1,4"} 1)", "1"},
    {"QuotedBraceCuts", R"(zun3_build_info{daemon_version="1}4"} 1)", "1"},
    {"EmptyValue", R"(zun3_build_info{daemon_version=""} 1)", ""},
    {"EscapedQuoteKept", R"(zun3_build_info{daemon_version="a\""} 1)", "a\\"},
    {"AllQuotesStripped", R"(zun3_build_info{daemon_version="""x"""} 1)", "x"},
    {"NoClosingBrace", "zun3_build_info{daemon_version=\"9\"", "9"},
    {"CommentLine", "# zun3_build_info{daemon_version=\"1\"} 1", std::nullopt},
    {"SpaceAfterName", "zun3_build_info {daemon_version=\"1\"} 1", std::nullopt},
    {"LongerName", "zun3_build_info_x{daemon_version=\"1\"} 1", std::nullopt},
    {"LeadingSpace", " " + kLine, std::nullopt},
    {"MidLine", "x " + kLine, std::nullopt},
    {"LaterLineCarriesIt", "zun3_build_info{contract_version=\"1\"} 1\nzun3_build_info{daemon_version=\"2\"} 1\n", "2"},
    {"FirstMatchWins", kLine + "\n" + R"(zun3_build_info{daemon_version="9"} 1)", "1.4.2"},
    {"KeyMustMatchExactly", R"(zun3_build_info{Daemon_version="1",daemon_versionx="2"} 1)", std::nullopt},
    {"PieceWithoutEquals", R"(zun3_build_info{junk,daemon_version="3"} 1)", "3"},
    {"ValueWithEquals", R"(zun3_build_info{daemon_version="a=b"} 1)", "a=b"},
    {"Crlf", "x 1\r\n" + kLine + "\r\n", "1.4.2"},
    {"Cr", "x 1\r" + kLine, "1.4.2"},
    {"Vt", "x\v" + kLine, "1.4.2"},
    {"Ff", "x\f" + kLine, "1.4.2"},
    {"Fs", "x\x1c" + kLine, "1.4.2"},
    {"Rs", "x\x1e" + kLine, "1.4.2"},
    {"UsIsNoBreak", "x\x1f" + kLine, std::nullopt},
    {"Nel", "x\xC2\x85" + kLine, "1.4.2"},
    {"Ls", "x\xE2\x80\xA8" + kLine, "1.4.2"},
    {"Ps", "x\xE2\x80\xA9" + kLine, "1.4.2"},
    {"BreakEndsTheLine", "zun3_build_info{contract_version=\"1\"\ndaemon_version=\"2\"}", std::nullopt},
    {"NelEndsTheLine", "zun3_build_info{daemon_version=\"1\xC2\x85\"}", "1"},
    {"UnicodeSpaceTrimmed", "zun3_build_info{daemon_version=\xC2\xA0\"v\"\xE3\x80\x80}", "v"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, MetricLabelValue, testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With an empty metric name, a line that begins with the brace matches. The name "m\n" holds a
// line break, so no single line can begin with it, although the body has those very bytes in a
// row.
TEST(MetricLabelValue, OddMetricNamesNeverMatchAcrossLines) {
  EXPECT_EQ(metric_label_value("{a=\"1\"}\nx", "", "a"), "1");
  EXPECT_EQ(metric_label_value("m\n{a=\"1\"}", "m\n", "a"), std::nullopt);
  EXPECT_EQ(metric_label_value("\n\n{a=1}", "\n", "a"), std::nullopt);
}

// The 100000 zun3_build_info lines with another label must each be passed over. The wanted line
// comes last and has no line break after it.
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

// Lone0x85IsNoBreak shows the care needed with bytes: 0x85 alone is not the break U+0085, which is
// C2 85 in UTF-8. The first zun3_build_info is therefore in mid-line, and daemon_version reads 2
// from the next line.
const StreamCase kStreamCases[] = {
    {"Plain", kLine + "\n"},
    {"Empty", ""},
    {"PrefixAtTheVeryStartWithoutBreak", R"(zun3_build_info{daemon_version="9")"},
    {"CrlfBetweenLines", "x 1\r\n" + kLine + "\r\nzun3_build_info{daemon_version=\"2\"}\r\n"},
    {"CrAlone", "x 1\r" + kLine},
    {"BreaksOfEveryKind",
     "a\vb\fc\x1c"
     "d\x1d"
     "e\x1e"
     "f\xC2\x85"
     "g\xE2\x80\xA8"
     "h\xE2\x80\xA9" +
         kLine},
    {"WideBreaksInsideTheLine",
     "zun3_build_info{contract_version=\"a\xC2\x85"
     "b\"}\n"
     "zun3_build_info{daemon_version=\"c\xE2\x80\xA9"
     "d\"}\n" +
         kLine},
    {"Lone0x85IsNoBreak", "x\x85" + kLine + "\nzun3_build_info{daemon_version=\"2\"}"},
    {"InvalidBytesInValues",
     "zun3_build_info{daemon_version=\"\xF0\x9F\x98\", contract_version=\"\xC0\xAF\xED\xA0\x80"
     "\xE2\x80\"}\n"},
    {"InvalidBytesThenABreak", "x\xE2\x80\xE2\x80\xA8" + kLine + "\xF0\n"},
    {"InvalidLeadBeforeABreak", "x\xF0\xE2\x80\xA8" + kLine},
    {"PrefixMidLineNeverCounts",
     "a zun3_build_info{daemon_version=no}\nzun3_build_infozun3_build_info{daemon_version=no}\n"
     "zun3_build_info_x{daemon_version=no}\n zun3_build_info{daemon_version=no}\n" +
         kLine},
    {"PrefixBegunTwice",
     "zun3_build_in\nzun3_build_inzun3_build_info{}\nzun3_build_info{"
     "daemon_version=\"r\"}"},
    {"FirstLineWins", kLine + "\n" + R"(zun3_build_info{daemon_version="9",contract_version="8"})"},
    {"LaterLineCarriesIt",
     "zun3_build_info{} 1\nzun3_build_info{contract_version=\"1\"} 1\nzun3_build_info{x=\"y\"}\n"
     "zun3_build_info{daemon_version=\"2\", contract_version=\"3\"} 1\n"},
    {"TextAfterTheBrace",
     "zun3_build_info{daemon_version=\"1}4\"} zun3_build_info{contract_version=\"2\"}\n"
     "zun3_build_info{contract_version=\"3\"}"},
};

// Feeds `body` in the pieces that `cuts` (sorted positions) make.
std::string kept_text(const std::string& body, const std::vector<size_t>& cuts,
                      std::vector<std::string> labels) {
  // The labels tell the filter which lines are worth keeping; an empty list keeps every line of
  // the metric.
  MetricLineFilter filter("zun3_build_info", std::move(labels));
  size_t from = 0;
  for (size_t cut : cuts) {
    // Positions must not decrease, or cut - from would wrap around. A cut at 0 feeds an empty
    // piece, which must change nothing.
    filter.feed(std::string_view(body).substr(from, cut - from));
    from = cut;
  }
  // Feeds what follows the last cut, or the whole body when there are no cuts.
  filter.feed(std::string_view(body).substr(from));
  // Several bodies end without a line break, so the filter has to be told that its last line is
  // complete before kept is read.
  filter.finish();
  return filter.kept();
}

class MetricLineFilterCuts : public testing::TestWithParam<StreamCase> {};

TEST_P(MetricLineFilterCuts, KeepsWhatAnswersAsTheWholeBody) {
  const std::string& body = GetParam().body;
  // The filter is given the raw bytes, since a cut may fall inside a multi-byte character. The
  // reference answer comes from the body repaired in one go.
  const std::string whole = repair_utf8(body);
  const std::vector<std::string> wanted = {"daemon_version", "contract_version"};
  auto expect_same = [&](const std::string& kept, const std::vector<std::string>& labels,
                         const std::string& how) {
    for (const std::string& label : labels) {
      // Compares optionals, so a label missing from both texts counts as the same answer.
      EXPECT_EQ(metric_label_value(kept, "zun3_build_info", label),
                metric_label_value(whole, "zun3_build_info", label))
          << label << ", " << how << ", kept: " << kept;
    }
  };
  // Runs from 0 to the size inclusive, so the piece before or after the cut may be empty. An empty
  // body still gets one round.
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    expect_same(kept_text(body, {cut}, wanted), wanted, "cut at " + std::to_string(cut));
    // Repeated with one label because the filter stops keeping lines once its labels have values,
    // so a shorter list changes what is kept.
    expect_same(kept_text(body, {cut}, {"contract_version"}), {"contract_version"},
                "one label, cut at " + std::to_string(cut));
  }
  std::vector<size_t> every_byte;
  // Starts at 1 and ends before the size, so each piece is exactly one byte; an empty body gets no
  // cuts.
  for (size_t cut = 1; cut < body.size(); ++cut) {
    every_byte.push_back(cut);
  }
  expect_same(kept_text(body, every_byte, wanted), wanted, "one-byte pieces");
  // With no labels every line that begins with the prefix is kept, so any
  // label reads as in the whole body.
  std::string all = kept_text(body, every_byte, {});
  // Stricter than comparing answers: the kept text itself must not depend on how the body was cut.
  EXPECT_EQ(all, kept_text(body, {}, {}));
  // "x" occurs in LaterLineCarriesIt and would be dropped by a filter that looked only for the two
  // usual labels.
  expect_same(all, {"daemon_version", "contract_version", "x", "i"}, "no labels given");
}

INSTANTIATE_TEST_SUITE_P(Bodies, MetricLineFilterCuts, testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines of another metric, and lines of this one without a wanted label, must leave nothing
// behind, so a long body does not make the kept text grow.
TEST(MetricLineFilter, KeepsOnlyLinesThatGiveAValue) {
  MetricLineFilter filter("zun3_build_info", {"daemon_version", "contract_version"});
  for (int i = 0; i < 10000; ++i) {
    filter.feed("zun3_filler_total{i=\"" + std::to_string(i) + "\"} 1\n");
    filter.feed("zun3_build_info{other=\"x\"} 1\n");
  }
  EXPECT_EQ(filter.kept(), "");
  // Kept without the " 1" after the closing brace, as the expected text shows.
  filter.feed("zun3_build_info{daemon_version=\"1.4.2\"} 1\n");
  // Kept for contract_version, which has no value yet. Its daemon_version "9" stays in the line
  // but does no harm, because a search takes the first line, with 1.4.2.
  filter.feed("zun3_build_info{daemon_version=\"9\",contract_version=\"2026.1\"} 1\n");
  // Both labels have their values: the rest is not read.
  filter.feed("zun3_build_info{daemon_version=\"8\",contract_version=\"7\"} 1\n");
  filter.finish();
  EXPECT_EQ(filter.kept(),
            "zun3_build_info{daemon_version=\"1.4.2\"}\n"
            "zun3_build_info{daemon_version=\"9\",contract_version=\"2026.1\"}\n");
}

// The filter has to agree with metric_label_value here: the bytes "m\n{" occur twice in the body
// but run across a line break, so nothing is kept.
TEST(MetricLineFilter, MetricNamesHoldingABreakNeverMatch) {
  MetricLineFilter filter("m\n", {"a"});
  filter.feed("m\n{a=\"1\"}\nm\n{a=1}");
  filter.finish();
  EXPECT_EQ(filter.kept(), "");
}

}  // namespace
}  // namespace zun3
