#include "common/utf8.h"

#include <gtest/gtest.h>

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
    {"Ascii", "plain", "plain"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
    {"TwoBytes", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"FourBytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"LoneContinuation", "a\x80z", "a" R "z"},
    {"CutTwoBytes", "\xC3", R},
    {"CutThreeBytes", "\xE2\x82", R},
    {"CutThreeBytesThenAscii", "\xE2\x82z", R "z"},
    {"CutFourBytes", "\xF0\x9F\x98", R},
    {"Overlong", "\xC0\xAF", R R},
    {"Surrogate", "\xED\xA0\x80", R R R},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", R R R R},
    {"NeverALeadByte", "\xF5", R},
    {"FfFe", "\xFF\xFE", R R},
    // Unicode's own example: one replacement per maximal subpart.
    {"MaximalSubparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" R R R "b" R "c" R R "d"},
    {"NulKept", std::string("a\0b", 3), std::string("a\0b", 3)},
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

}  // namespace
}  // namespace zun3
