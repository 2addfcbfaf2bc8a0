#include "plugin/plugin_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zun3 {
namespace {

// plugin_text: what may stand on the status line.
struct TextCase {
  std::string name;
  std::string text;
  size_t max_bytes;
  std::string shown;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

using namespace std::string_literals;

const std::vector<TextCase> kTextCases = {
    {"PlainAscii", "HTTP 200", 100, "HTTP 200"},
    {"Empty", "", 100, ""},
    {"LineBreaks", "clock\ndrift\r\nabove\tthreshold", 100, "clock\\ndrift\\r\\nabove\\tthreshold"},
    {"PipeWouldStartPerformanceData", "a|'x'=1", 100, "a\\x7c'x'=1"},
    // Nagios writes ';' as ':' in its status file and web pages.
    {"SemicolonNagiosWouldRewrite", "mode strict; reason x", 100, "mode strict\\x3b reason x"},
    {"C0ControlsAndDel", "\x1b[2J\x07\0\x7f"s, 100, "\\x1b[2J\\x07\\x00\\x7f"},
    {"C1Controls", "\xc2\x85\xc2\x9b", 100, "\\x85\\x9b"},  // U+0085 NEL, U+009B CSI
    // U+202E, U+2066, U+200E, U+200B, U+FEFF: bidi and other format characters
    {"FormatCharacters", "a\xe2\x80\xae\xe2\x81\xa6\xe2\x80\x8e\xe2\x80\x8b\xef\xbb\xbf", 100,
     "a\\u202e\\u2066\\u200e\\u200b\\ufeff"},
    {"LineAndParagraphSeparators", "\xe2\x80\xa8\xe2\x80\xa9", 100, "\\u2028\\u2029"},
    {"LoneSurrogate", "x\xed\xa0\x80y", 100, "x\\ud800y"},
    {"PrivateUseAndUnassigned", "\xee\x80\x80\xcd\xb8", 100, "\\ue000\\u0378"},
    {"BytesThatAreNotUtf8", "a\xff\xc2z", 100, "a\xef\xbf\xbd\xef\xbf\xbdz"},
    // é, 日本, U+00A0, an emoji: printable text stays
    {"PrintableNonAscii", "\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac\xc2\xa0\xf0\x9f\x98\x80", 100,
     "\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac\xc2\xa0\xf0\x9f\x98\x80"},
    {"BackslashStays", "C:\\path", 100, "C:\\path"},
    {"FitsExactly", "0123456789", 10, "0123456789"},
    {"CutWithDots", "0123456789a", 10, "0123456..."},
    {"CutNeverSplitsACharacter", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 8,
     "\xc3\xa9\xc3\xa9..."},
    {"CutNeverSplitsAnEscape", "abcde\nfghij", 8, "abcde..."},
    {"EscapesCountTowardsTheBound", "\n\n\n\n\n\n", 8, "\\n\\n..."},
    {"TinyBound", "abcdef", 1, "..."},
};

class PluginText : public testing::TestWithParam<TextCase> {};

TEST_P(PluginText, IsOneSafeBoundedLine) {
  const TextCase& c = GetParam();
  std::string shown = plugin_text(c.text, c.max_bytes);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(shown.find_first_of("\n\r|;"s), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginText, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return info.param.name; });

// cut_shown: text plugin_text made safe, cut as plugin_text cuts.
struct CutCase {
  std::string name;
  std::string shown;
  size_t max_bytes;
  std::string cut;
};

const CutCase kCutCases[] = {
    {"FitsAsItIs", "0123456789", 10, "0123456789"},
    {"CutWithDots", "0123456789a", 10, "0123456..."},
    {"NeverInsideACharacter", "abcde\xc3\xa9zzzz", 9, "abcde..."},
    {"NeverInsideAnEscape", "abcd\\x7cefgh", 9, "abcd..."},
    {"NeverInsideALongEscape", "ab\\u202eefgh", 9, "ab..."},
    {"AnEscapeBeforeTheCutStays", "\\nabcdefgh", 9, "\\nabcd..."},
    {"TinyBound", "abcdef", 1, "..."},
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class PluginCut : public testing::TestWithParam<CutCase> {};

TEST_P(PluginCut, CutsSafeTextBetweenCharactersAndEscapes) {
  const CutCase& c = GetParam();
  EXPECT_EQ(cut_shown(c.shown, c.max_bytes), c.cut);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginCut, testing::ValuesIn(kCutCases),
                         [](const auto& info) { return info.param.name; });

struct AmountCase {
  std::string name;
  double value;
  std::string amount;  // amount_text
  std::string days;    // days_text
};

const AmountCase kAmountCases[] = {
    {"Whole", 14, "14", "14.0"},
    {"Fraction", 0.25, "0.25", "0.2"},
    {"Negative", -1.04, "-1.04", "-1.0"},
    {"Large", 9e9, "9000000000", "9000000000.0"},
};

class PluginNumbers : public testing::TestWithParam<AmountCase> {};

TEST_P(PluginNumbers, AreInTheirShortestFixedForm) {
  const AmountCase& c = GetParam();
  EXPECT_EQ(amount_text(c.value), c.amount);
  EXPECT_EQ(days_text(c.value), c.days);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginNumbers, testing::ValuesIn(kAmountCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zun3
