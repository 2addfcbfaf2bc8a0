/*
 * Feeds JSON texts to parse_json and checks the value or the error that comes back. Valid cases
 * are compared through display_text, which turns the value into one short string. Invalid cases
 * need a failure with a message of one line. Separate tests cover repeated names in a larger
 * object, the nesting limit and the position given in an error.
 */
#include "json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "checks/display_text.h"

namespace zun3 {
namespace {

// Valid documents and their display text (a compact way to see the value
// the reader built, kinds included).
struct ValidCase {
  const char* name;
  std::string json;
  // Numbers keep their kind here: 1 and 1.0 are shown differently. A string that is the whole
  // document is shown bare, while one inside an array is quoted and escaped, so ControlEscapes and
  // LoneSurrogates put theirs in arrays to make the characters visible.
  std::string shown;
};

// clang-format off
const ValidCase kValidCases[] = {
    {"Null", "null", "None"},
    {"TrueInSpaces", " true ", "True"},
    {"FalseInWhitespace", "\t\r\nfalse\n", "False"},
    {"Zero", "0", "0"},
    {"MinusZero", "-0", "0"},
    {"Negative", "-12", "-12"},
    {"BigInteger", "123456789012345678901234567890", "123456789012345678901234567890"},
    {"BigNegativeInteger", "-18446744073709551617", "-18446744073709551617"},
    {"Real", "1.0", "1.0"},
    {"MinusZeroReal", "-0.0", "-0.0"},
    {"Overflow", "1e400", "inf"},
    {"NegativeOverflow", "-1e400", "-inf"},
    {"Underflow", "1e-400", "0.0"},
    {"NegativeUnderflow", "-1e-400", "-0.0"},
    {"CapitalExponent", "1E2", "100.0"},
    {"NegativeExponent", "2.5e-5", "2.5e-05"},
    {"Nan", "NaN", "nan"},
    {"Infinity", "Infinity", "inf"},
    {"MinusInfinity", "-Infinity", "-inf"},
    // Correct rounding at the edge of the double range.
    {"LargestDouble", "1.7976931348623157e308", "1.7976931348623157e+308"},
    {"SmallestDouble", "4.9406564584124654e-324", "5e-324"},
    {"StringEscapes", R"("a\"b\\c\/d")", "a\"b\\c/d"},
    {"ControlEscapes", R"(["\b\f\n\r\t"])", R"(['\x08\x0c\n\r\t'])"},
    {"UnicodeEscapes", R"("\u00e9\ud83d\ude00")", "\u00e9\U0001F600"},
    // Lone surrogates survive as code points.
    {"LoneSurrogates", R"(["\ud800", "\udc00x", "\ud800\u0041"])", R"(['\ud800', '\udc00x', '\ud800A'])"},
    {"EmptyArray", "[]", "[]"},
    {"EmptyObject", "{}", "{}"},
    {"NestedContainers", "[1, [2, [3]], {}]", "[1, [2, [3]], {}]"},
    {"MembersInTheirOrder", R"({"b": 1, "a": 2})", "{'b': 1, 'a': 2}"},
    // A repeated name keeps the last value at the first place.
    {"RepeatedName", R"({"a": 1, "b": 2, "a": 3})", "{'a': 3, 'b': 2}"},
    {"RawUtf8", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    {"RawDelete", "\"\x7F\"", "\x7F"},
};
// clang-format on

class JsonReaderValid : public testing::TestWithParam<ValidCase> {};

TEST_P(JsonReaderValid, ReadsTheValue) {
  Result<JsonValue> r = parse_json(GetParam().json);
  // Stops the test on a failed parse, since the next line dereferences the result.
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(display_text(&*r), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderValid, testing::ValuesIn(kValidCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  // A std::string so that RawNulInString keeps all five of its bytes: quote, a, NUL, b, quote.
  std::string json;
};

// clang-format off
const InvalidCase kInvalidCases[] = {
    {"Empty", ""},
    {"OnlySpaces", "   "},
    {"ByteOrderMark", "\xEF\xBB\xBF{}"},
    {"UnclosedObject", "{"},
    {"TrailingCommaInArray", "[1,]"},
    {"MissingComma", "[1 2]"},
    {"MissingColon", "{\"a\" 1}"},
    {"TrailingCommaInObject", "{\"a\":1,}"},
    {"UnquotedName", "{a:1}"},
    {"LeadingZero", "01"},
    {"NoFractionDigits", "1."},
    {"NoIntegerDigits", ".5"},
    {"NoExponentDigits", "1e"},
    {"PlusSign", "+1"},
    {"LoneMinus", "-"},
    {"DoubleMinus", "--1"},
    {"LowerCaseNan", "nan"},
    {"LowerCaseInf", "inf"},
    {"NegativeNan", "-NaN"},
    {"CutTrue", "tru"},
    {"CutNull", "nul"},
    {"UnclosedString", "\"abc"},
    {"RawLineFeedInString", "\"a\nb\""},
    {"RawNulInString", std::string("\"a\0b\"", 5)},
    {"UnknownEscape", "\"\\x\""},
    {"ShortUnicodeEscape", "\"\\u12\""},
    {"BadUnicodeEscape", "\"\\u12G4\""},
    {"TwoValues", "{} {}"},
    {"TextAfterTheValue", "[] x"},
    {"SingleQuotes", "'a'"},
    {"ExtraClose", "[1]]"},
};
// clang-format on

class JsonReaderInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(JsonReaderInvalid, FailsWithAMessage) {
  Result<JsonValue> r = parse_json(GetParam().json);
  EXPECT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  // The message must stay on one line even when the input has a line feed at the point of failure,
  // as in RawLineFeedInString.
  EXPECT_EQ(r.error().find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderInvalid, testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes k0 to k39 with their numbers as values, then k3 once more with a string. The repeat must
// replace the value at index 3 and add no entry, so 40 names remain.
TEST(JsonReader, RepeatedNamesInLargeObjectsKeepTheFirstPlace) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) {
    text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  }
  // Ends the object without a comma, which the loop's last round has already written.
  text += "\"k3\": \"last\"}";
  Result<JsonValue> r = parse_json(text);
  ASSERT_TRUE(r.has_value()) << r.error();
  // Must hold before index 3 is read below.
  ASSERT_EQ(r->names().size(), 40u);
  EXPECT_EQ(r->names()[3], "k3");
  // names() and items() run in parallel: the value at index 3 belongs to the name at index 3.
  EXPECT_EQ(r->items()[3].text, "last");
}

TEST(JsonReader, NestingUpToTheLimitReadsAndBeyondFails) {
  // Builds arrays nested in each other, the innermost empty: depth 3 gives [[[]]].
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  Result<JsonValue> deep = parse_json(nested(kMaxJsonDepth));
  ASSERT_TRUE(deep.has_value()) << deep.error();
  // Brackets are all there is to show, one pair a level, so depth 3 would give 6 characters. A
  // lost level would make the text shorter.
  EXPECT_EQ(display_text(&*deep).size(), 2 * kMaxJsonDepth);

  // Far beyond the limit, this must come back as an error and not exhaust the stack.
  Result<JsonValue> too_deep = parse_json(nested(200000));
  EXPECT_FALSE(too_deep.has_value());
  // Any failure would satisfy the check above; this one makes sure the depth was the reason.
  EXPECT_NE(too_deep.error().find("nested deeper"), std::string::npos) << too_deep.error();
}

TEST(JsonReader, ErrorsSayWhere) {
  Result<JsonValue> r = parse_json("{\n  \"a\": ?}");
  EXPECT_EQ(r.error(), "Expecting value: line 2 column 8 (char 9)");
}

}  // namespace
}  // namespace zun3
