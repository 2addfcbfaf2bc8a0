/*
 * Checks UTF-8 repair, encoding, decoding in both directions and whitespace trimming against
 * literal byte strings. Malformed external bytes go through repair_utf8, while the surrogate test
 * builds its text with append_utf8 and compares the raw form with what to_output_utf8 returns.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include "common/whitespace.h"

namespace zun3 {
namespace {

struct RepairCase {
  std::string bytes;
  std::string text;
};

class RepairUtf8 : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairUtf8, ReplacesEachMaximalInvalidSubsequence) {
  EXPECT_EQ(repair_utf8(GetParam().bytes), GetParam().text);
}

// U+FFFD in UTF-8. Keeping it a separate literal ends the \xBD escape before a following hex digit
// such as the "b" in R "b".
#define R "\xEF\xBF\xBD"
// A truncated but valid prefix such as E2 82 collapses to one replacement. ED A0 80 gives three,
// because ED cannot be followed by A0 and each byte then fails alone. The NUL case passes a
// length, since a plain literal would stop at "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairUtf8,
    testing::Values(RepairCase{"plain", "plain"}, RepairCase{"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
                    RepairCase{"caf\xC3\xA9", "caf\xC3\xA9"},
                    RepairCase{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                    RepairCase{"a\x80z", "a" R "z"}, RepairCase{"\xC3", R},
                    RepairCase{"\xE2\x82", R}, RepairCase{"\xE2\x82z", R "z"},
                    RepairCase{"\xF0\x9F\x98", R}, RepairCase{"\xC0\xAF", R R},
                    RepairCase{"\xED\xA0\x80", R R R}, RepairCase{"\xF4\x90\x80\x80", R R R R},
                    RepairCase{"\xF5", R}, RepairCase{"\xFF\xFE", R R},
                    // Unicode's own example: one replacement per maximal subpart.
                    RepairCase{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                               "a" R R R "b" R "c" R R "d"},
                    RepairCase{std::string("a\0b", 3), std::string("a\0b", 3)}));
#undef R

TEST(Utf8, OutputReplacesLoneSurrogatesOnly) {
  std::string text;
  append_utf8(text, 'a');
  append_utf8(text, 0xD800);
  append_utf8(text, 0x1F600);
  append_utf8(text, 0xDFFF);
  EXPECT_EQ(to_output_utf8(text), "a\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
  // Offset 1 skips the 'a'. Each call moves its cursor, so pos advances over the surrogate to the
  // emoji while end walks back from the tail.
  size_t pos = 1;
  EXPECT_EQ(next_code_point(text, pos), 0xD800u);
  EXPECT_EQ(next_code_point(text, pos), 0x1F600u);
  size_t end = text.size();
  EXPECT_EQ(previous_code_point(text, end), 0xDFFFu);
  EXPECT_EQ(previous_code_point(text, end), 0x1F600u);
}

TEST(Whitespace, TrimsTheUnicodeSetOnly) {
  EXPECT_EQ(trim_whitespace(
                " \t\n\v\f\r\x1c\x1f x y \xC2\x85\xC2\xA0\xE2\x80\x83\xE2\x80\xA8\xE3\x80\x80"),
            "x y");
  // Zero-width space and BOM are not whitespace.
  EXPECT_EQ(trim_whitespace("\xE2\x80\x8Bx\xEF\xBB\xBF"), "\xE2\x80\x8Bx\xEF\xBB\xBF");
  EXPECT_EQ(trim_whitespace("   "), "");
  EXPECT_EQ(trim_whitespace("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace zun3
