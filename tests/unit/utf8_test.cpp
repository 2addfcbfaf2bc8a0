#include "common/utf8.h"

#include <gtest/gtest.h>

#include "common/whitespace.h"

namespace zun3 {
namespace {

struct RepairCase {
  const char* name;
  std::string bytes;
  std::string text;
};

#define R "\xEF\xBF\xBD"
// clang-format off
const RepairCase kRepairCases[] = {
    {"ascii", "plain", "plain"},
    {"byte_order_mark_kept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
    {"two_bytes", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"four_bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"lone_continuation", "a\x80z", "a" R "z"},
    {"cut_two_bytes", "\xC3", R},
    {"cut_three_bytes", "\xE2\x82", R},
    {"cut_three_bytes_then_ascii", "\xE2\x82z", R "z"},
    {"cut_four_bytes", "\xF0\x9F\x98", R},
    {"overlong", "\xC0\xAF", R R},
    {"surrogate", "\xED\xA0\x80", R R R},
    {"past_the_last_code_point", "\xF4\x90\x80\x80", R R R R},
    {"never_a_lead_byte", "\xF5", R},
    {"ff_fe", "\xFF\xFE", R R},
    // Unicode's own example: one replacement per maximal subpart.
    {"maximal_subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" R R R "b" R "c" R R "d"},
    {"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
};
// clang-format on
#undef R

class RepairUtf8 : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairUtf8, ReplacesEachMaximalInvalidSubsequence) {
  EXPECT_EQ(repair_utf8(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairUtf8, testing::ValuesIn(kRepairCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, OutputReplacesLoneSurrogatesOnly) {
  std::string text;
  append_utf8(text, 'a');
  append_utf8(text, 0xD800);
  append_utf8(text, 0x1F600);
  append_utf8(text, 0xDFFF);
  EXPECT_EQ(to_output_utf8(text), "a\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
  std::string in_place = text;
  make_output_utf8(in_place);
  EXPECT_EQ(in_place, to_output_utf8(text));
  // Strict UTF-8 stays where it is, uncopied.
  std::string strict = "a\xF0\x9F\x98\x80\xC3\xA9";
  const char* buffer = strict.data();
  make_output_utf8(strict);
  EXPECT_EQ(strict, "a\xF0\x9F\x98\x80\xC3\xA9");
  EXPECT_EQ(strict.data(), buffer);
  std::string invalid =
      "a\xFF"
      "b";
  make_output_utf8(invalid);
  EXPECT_EQ(invalid, to_output_utf8("a\xFF"
                                    "b"));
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
