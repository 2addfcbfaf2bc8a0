// Cases:
//   a value: a plain word as it is; empty, spaces, '=', quotes, backslashes,
//     line breaks, tabs, an escape sequence, NUL, DEL, C1 controls, a
//     bidirectional override and bytes that are not UTF-8 quoted and
//     escaped, printable text beyond ASCII kept
//   a line: the time in UTC to the millisecond, the level and message, the
//     fields in order, one line feed at the end
#include "exporter/logfmt.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

struct ValueCase {
  std::string name;
  std::string text;
  std::string value;
};

// clang-format off
const ValueCase kValueCases[] = {
    {"PlainWord", "/probe", "/probe"},
    {"UrlWithPort", "http://127.0.0.1:9095", "http://127.0.0.1:9095"},
    {"Empty", "", "\"\""},
    {"Space", "no such path", "\"no such path\""},
    {"EqualsSign", "a=b", "\"a=b\""},
    {"Quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"Backslash", "a\\b", "\"a\\\\b\""},
    {"LineBreaks", "one\ntwo\r", "\"one\\ntwo\\r\""},
    {"Tab", "a\tb", "\"a\\tb\""},
    {"EscapeSequence", "\x1b[31mred", "\"\\x1b[31mred\""},
    {"Nul", std::string("a\0b", 3), "\"a\\x00b\""},
    {"Delete", "a\x7f", "\"a\\x7f\""},
    {"C1Control", "a\xc2\x9b" "31m", "\"a\\x9b31m\""},
    {"BidirectionalOverride", "abc\xe2\x80\xae" "def", "\"abc\\u202edef\""},
    {"LineSeparator", "a\xe2\x80\xa8" "b", "\"a\\u2028b\""},
    {"NotUtf8", "a\xff", "\"a\xef\xbf\xbd\""},
    {"PrintableBeyondAscii", "h\xc3\xa9", "\"h\xc3\xa9\""},
};
// clang-format on

class LogfmtValue : public testing::TestWithParam<ValueCase> {};

TEST_P(LogfmtValue, CannotEndTheLineOrDriveATerminal) {
  std::string value = logfmt_value(GetParam().text);
  EXPECT_EQ(value, GetParam().value);
  for (unsigned char c : value) {
    EXPECT_FALSE(c < 0x20 || c == 0x7f) << static_cast<int>(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogfmtValue, testing::ValuesIn(kValueCases),
                         [](const auto& info) { return info.param.name; });

TEST(LogfmtLine, TimeLevelMessageAndFieldsInOrder) {
  // 2027-01-05T02:37:18.123Z
  auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1799116638123));
  EXPECT_EQ(logfmt_line(when, "warn", "no such path", {{"path", "/x y"}, {"reason", "not_found"}}),
            "ts=2027-01-05T02:37:18.123Z level=warn msg=\"no such path\" path=\"/x y\" "
            "reason=not_found\n");
  auto whole_second = std::chrono::system_clock::time_point(std::chrono::seconds(1799116638));
  EXPECT_EQ(logfmt_line(whole_second, "info", "started", {}),
            "ts=2027-01-05T02:37:18.000Z level=info msg=started\n");
}

}  // namespace
}  // namespace zun3
