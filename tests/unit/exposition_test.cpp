// Cases:
//   quoted_label_value: plain text; a double quote, a backslash, a line feed
//     and their mix escaped; a carriage return, an escape, a tab and a NUL kept;
//     a lone surrogate written as U+FFFD; bytes of a three-byte character kept
//   bounded_label_value: short text and text of exactly the bound whole; one
//     byte over cut with a mark; a character across the cut left out whole;
//     a megabyte cut to the bound
//   sample_value: the shortest text that reads back, positional or scientific
//   append_gauge_header: the HELP and TYPE lines of a gauge
#include "families/exposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zun3 {
namespace {

struct LabelCase {
  const char* name;
  std::string text;
  std::string quoted;
};

// clang-format off
const LabelCase kLabelCases[] = {
    {"Plain", "1.4.2", "\"1.4.2\""},
    {"Empty", "", "\"\""},
    {"DoubleQuotes", "say \"hi\"", R"("say \"hi\"")"},
    {"Backslashes", "C:\\temp\\", R"("C:\\temp\\")"},
    {"LineFeeds", "two\nlines\n", R"("two\nlines\n")"},
    {"EscapesMixed", "\\\"\n\\n", R"("\\\"\n\\n")"},
    {"OtherControlsKept", "cr\rtab\tesc\x1b[31m", "\"cr\rtab\tesc\x1b[31m\""},
    {"NulKept", std::string("nul\0end", 7), std::string("\"nul\0end\"", 9)},
    // A lone surrogate, kept in our text as its generalised UTF-8 form.
    {"LoneSurrogate", "a\xed\xa0\x80z", "\"a\xef\xbf\xbdz\""},
    {"ThreeByteCharacters", "\xe2\x80\xa8\xe2\x82\xac", "\"\xe2\x80\xa8\xe2\x82\xac\""},
};
// clang-format on

class QuotedLabelValue : public testing::TestWithParam<LabelCase> {};

TEST_P(QuotedLabelValue, EscapesWhatTheFormatRequires) {
  EXPECT_EQ(quoted_label_value(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuotedLabelValue, testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoundCase {
  std::string name;
  std::string text;
  std::string bounded;
};

// clang-format off
const BoundCase kBoundCases[] = {
    {"Short", "1.4.2", "1.4.2"},
    {"ExactlyTheBound", std::string(128, 'v'), std::string(128, 'v')},
    {"OneByteOver", std::string(129, 'v'), std::string(125, 'v') + "..."},
    // A two-byte character across the cut is left out whole.
    {"CutInsideACharacter", std::string(124, 'v') + "\xc3\xa9" + std::string(10, 'v'),
     std::string(124, 'v') + "..."},
    {"CutAfterACharacter", std::string(123, 'v') + "\xc3\xa9" + std::string(10, 'v'),
     std::string(123, 'v') + "\xc3\xa9..."},
    {"AMegabyte", std::string(1 << 20, 'v'), std::string(125, 'v') + "..."},
};
// clang-format on

class BoundedLabelValue : public testing::TestWithParam<BoundCase> {};

TEST_P(BoundedLabelValue, IsCutBetweenCharactersUnderTheBound) {
  std::string bounded = bounded_label_value(GetParam().text);
  EXPECT_EQ(bounded, GetParam().bounded);
  EXPECT_LE(bounded.size(), kMaxLabelValue);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundedLabelValue, testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return info.param.name; });

struct NumberCase {
  const char* name;
  double value;
  const char* text;
};

const NumberCase kNumbers[] = {
    {"Integer", 2, "2"},
    {"Fraction", 0.0042, "0.0042"},
    {"UnixSecondsWithMilliseconds", 1765779410.125, "1765779410.125"},
    {"Tiny", 1.5e-05, "1.5e-05"},
    {"Zero", 0, "0"},
    {"Infinity", INFINITY, "inf"},
};

class SampleValue : public testing::TestWithParam<NumberCase> {};

TEST_P(SampleValue, IsTheShortestTextThatReadsBack) {
  EXPECT_EQ(sample_value(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleValue, testing::ValuesIn(kNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppendGaugeHeader, AppendsTheHelpAndTypeLines) {
  std::string out = "before\n";
  append_gauge_header(out, "zun3_x", "What x is.");
  EXPECT_EQ(out, "before\n# HELP zun3_x What x is.\n# TYPE zun3_x gauge\n");
}

}  // namespace
}  // namespace zun3
