/*
 * Checks how the value of a Content-Length header is read, how its header line is recognised and
 * how a bad value is reported. A table drives read_content_length, each row giving either the
 * length expected or the reason for refusal. Two plain tests cover the other functions:
 * is_content_length_line looks at the name of a whole line, while content_length_problem takes a
 * value and the length an earlier line gave, if there was one.
 */
#include "probe/content_length.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "probe/probe_messages.h"

namespace zun3 {
namespace {

// A Content-Length value and how it reads: its length, or why it frames no
// body.
struct LengthCase {
  const char* name;
  const char* value;
  // Empty when the value must be refused; problem then holds the expected reason.
  std::optional<std::int64_t> length;
  const char* problem = "";
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the struct's raw bytes.
void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.name;
}

// clang-format off
const LengthCase kLengthCases[] = {
    {"Zero",              "0",                     0},
    {"Plain",             "1234",                  1234},
    {"LeadingZeros",      "007",                   7},
    {"SpacesAround",      " \t2 \t",               2},
    {"Largest",           "9223372036854775807",   INT64_MAX},
    {"SameValueTwice",    "2, 2",                  2},
    {"SameValueSpelledTwoWays", "2,02",            2},
    {"SameValueThrice",   "5,5 ,\t5",              5},
    {"Overflowing",       "99999999999999999999",  std::nullopt, "too large"},
    {"OneMoreThanLargest", "9223372036854775808",  std::nullopt, "too large"},
    {"TrailingLetter",    "2x",                    std::nullopt, "not a decimal number"},
    {"Negative",          "-5",                    std::nullopt, "not a decimal number"},
    {"Plus",              "+5",                    std::nullopt, "not a decimal number"},
    {"Hexadecimal",       "0x10",                  std::nullopt, "not a decimal number"},
    {"InnerSpace",        "1 2",                   std::nullopt, "not a decimal number"},
    {"Fraction",          "2.0",                   std::nullopt, "not a decimal number"},
    {"Empty",             "",                      std::nullopt, "no number"},
    {"SpacesOnly",        "  ",                    std::nullopt, "no number"},
    {"DifferingValues",   "2, 9",                  std::nullopt, "differing values"},
    {"EmptyElement",      "2,,2",                  std::nullopt, "no number"},
    {"TrailingComma",     "2,",                    std::nullopt, "no number"},
    {"OverflowAfterSame", "2, 99999999999999999999", std::nullopt, "too large"},
};
// clang-format on

class ContentLengthValue : public testing::TestWithParam<LengthCase> {};

// Elements of a comma-separated list are compared as numbers, not as text: "2,02" gives 2, while
// "2, 9" is refused. An empty element spoils the list even when the others agree, as in "2,,2".
TEST_P(ContentLengthValue, ReadsOneDecimalNumberThatFits) {
  const LengthCase& c = GetParam();
  ContentLength read = read_content_length(c.value);
  EXPECT_EQ(read.ok, c.length.has_value());
  // Length is compared only for accepted values and problem only for refused ones.
  if (c.length) {
    EXPECT_EQ(read.length, *c.length);
  } else {
    EXPECT_EQ(read.problem, c.problem);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ContentLengthValue, testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The colon must follow the name directly: "Content-Length-X: 2" shares the first 14 characters
// and is still refused. A line with nothing after the colon counts, since only the name is judged
// here.
TEST(ContentLengthLine, NamedInAnyCaseWithItsColon) {
  EXPECT_TRUE(is_content_length_line("Content-Length: 2"));
  EXPECT_TRUE(is_content_length_line("content-length:2"));
  EXPECT_TRUE(is_content_length_line("CONTENT-LENGTH:"));
  EXPECT_FALSE(is_content_length_line("Content-Length-X: 2"));
  EXPECT_FALSE(is_content_length_line("Content-Lengt: 2"));
  EXPECT_FALSE(is_content_length_line("X-Content-Length: 2"));
}

TEST(ContentLengthProblem, QuotesTheValueAndSaysWhy) {
  EXPECT_EQ(content_length_problem("2", std::nullopt), std::nullopt);
  EXPECT_EQ(content_length_problem("2", 2), std::nullopt);
  EXPECT_EQ(content_length_problem("2x", std::nullopt),
            "Malformed Content-Length '2x': not a decimal number");
  // "9" is a valid number by itself; it is refused only because the earlier length was 2.
  EXPECT_EQ(content_length_problem("9", 2),
            "Malformed Content-Length '9': differs from an earlier Content-Length");
}

}  // namespace
}  // namespace zun3
