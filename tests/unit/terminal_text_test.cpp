#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zun3 {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string shown;
};

class EscapeTerminalControls : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTerminalControls, WritesControlsAsEscapes) {
  EXPECT_EQ(escape_terminal_controls(GetParam().text), GetParam().shown);
}

using namespace std::string_literals;

// clang-format off
const EscapeCase kEscaped[] = {
    {"EraseDisplay", "a\x1b[2Jb", "a\\x1b[2Jb"},
    {"WindowTitle", "\x1b]0;title\x07", "\\x1b]0;title\\x07"},
    {"CarriageReturn", "[FAIL]\r[PASS]", "[FAIL]\\r[PASS]"},
    {"C0Controls", "\0\x01\x08\x0b\x0c\x1f"s, "\\x00\\x01\\x08\\x0b\\x0c\\x1f"},
    {"Delete", "a\x7f", "a\\x7f"},
    // U+0080, U+0085, U+009B, U+009F
    {"C1Controls", "\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", "\\x80\\x85\\x9b\\x9f"},
    // U+200E, U+200F, U+202A, U+202E, U+2066, U+2069
    {"DirectionMarks", "\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9",
     "\\u200e\\u200f\\u202a\\u202e\\u2066\\u2069"},
    // The whole Bidi_Control set: U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069
    {"EveryBidiControl",
     "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
     "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068\\u2069"},
};

const EscapeCase kKept[] = {
    {"Empty", "", ""},
    {"LineFeedAndTab", "line\n\tnext\n", "line\n\tnext\n"},
    {"EscapeSpelledOut", "back\\x1b slash", "back\\x1b slash"},
    // U+061B and U+061D beside the Arabic letter mark
    {"NeighboursOfTheArabicLetterMark", "\xd8\x9b\xd8\x9d", "\xd8\x9b\xd8\x9d"},
    // U+00A0, é, U+200D, U+2028, U+202F, U+2065, U+206A, emoji
    {"PrintableAndNeighboursOfBidiControls",
     "\xc2\xa0\xc3\xa9\xe2\x80\x8d\xe2\x80\xa8\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xf0\x9f\x98\x80",
     "\xc2\xa0\xc3\xa9\xe2\x80\x8d\xe2\x80\xa8\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xf0\x9f\x98\x80"},
    {"ReplacementCharacter", "\xef\xbf\xbd", "\xef\xbf\xbd"},
    // Bytes that are not UTF-8 pass through untouched.
    {"NotUtf8", "a\xff\xc2z", "a\xff\xc2z"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Controls, EscapeTerminalControls, testing::ValuesIn(kEscaped),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(KeptAsTheyAre, EscapeTerminalControls, testing::ValuesIn(kKept),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
