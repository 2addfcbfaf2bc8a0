/*
 * Exercises parse_json on valid and invalid documents. Valid ones are judged through display_text,
 * so these tests also depend on that rendering, and a change there can fail them with the reader
 * untouched. Failures are judged by the error text in the Result. Separate tests cover repeated
 * names in a large object, the nesting limit and the position given in an error.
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
  std::string json;
  std::string shown;
};

class JsonReaderValid : public testing::TestWithParam<ValidCase> {};

// The assertion stops the test on a failed parse, since the next line dereferences the result.
TEST_P(JsonReaderValid, ReadsTheValue) {
  Result<JsonValue> r = parse_json(GetParam().json);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(display_text(&*r), GetParam().shown);
}

// Number kinds show in the text: the integer -0 reads as 0, but the real -0.0 keeps its sign.
// Integers keep all their digits beyond 64 bits, while reals out of range become inf or a signed
// zero. A string at the top level is shown bare, and one inside an array is quoted and escaped,
// which is why the control character and surrogate cases are wrapped in arrays.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderValid,
    testing::Values(
        ValidCase{"null", "None"}, ValidCase{" true ", "True"}, ValidCase{"\t\r\nfalse\n", "False"},
        ValidCase{"0", "0"}, ValidCase{"-0", "0"}, ValidCase{"-12", "-12"},
        ValidCase{"123456789012345678901234567890", "123456789012345678901234567890"},
        ValidCase{"-18446744073709551617", "-18446744073709551617"}, ValidCase{"1.0", "1.0"},
        ValidCase{"-0.0", "-0.0"}, ValidCase{"1e400", "inf"}, ValidCase{"-1e400", "-inf"},
        ValidCase{"1e-400", "0.0"}, ValidCase{"-1e-400", "-0.0"}, ValidCase{"1E2", "100.0"},
        ValidCase{"2.5e-5", "2.5e-05"}, ValidCase{"NaN", "nan"}, ValidCase{"Infinity", "inf"},
        ValidCase{"-Infinity", "-inf"},
        // Correct rounding at the edge of the double range.
        ValidCase{"1.7976931348623157e308", "1.7976931348623157e+308"},
        ValidCase{"4.9406564584124654e-324", "5e-324"}, ValidCase{R"("a\"b\\c\/d")", "a\"b\\c/d"},
        ValidCase{R"(["\b\f\n\r\t"])", R"(['\x08\x0c\n\r\t'])"},
        ValidCase{R"("\u00e9\ud83d\ude00")", "\u00e9\U0001F600"},
        // Lone surrogates survive as code points.
        ValidCase{R"(["\ud800", "\udc00x", "\ud800\u0041"])",
                  R"(['\ud800', '\udc00x', '\ud800A'])"},
        ValidCase{"[]", "[]"}, ValidCase{"{}", "{}"},
        ValidCase{"[1, [2, [3]], {}]", "[1, [2, [3]], {}]"},
        ValidCase{R"({"b": 1, "a": 2})", "{'b': 1, 'a': 2}"},
        // A repeated name keeps the last value at the first place.
        ValidCase{R"({"a": 1, "b": 2, "a": 3})", "{'a': 3, 'b': 2}"},
        ValidCase{"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        ValidCase{"\"\x7F\"", "\x7F"}));

class JsonReaderInvalid : public testing::TestWithParam<std::string> {};

// An error must be a non-empty single line, even when the input itself contains a line break.
TEST_P(JsonReaderInvalid, FailsWithAMessage) {
  Result<JsonValue> r = parse_json(GetParam());
  EXPECT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(r.error().find('\n'), std::string::npos);
}

// The case with an explicit length of 5 holds a NUL inside the string; without the length,
// construction would stop at the NUL and test an unterminated string instead.
INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderInvalid,
                         testing::Values("", "   ", "\xEF\xBB\xBF{}", "{", "[1,]", "[1 2]",
                                         "{\"a\" 1}", "{\"a\":1,}", "{a:1}", "01", "1.", ".5", "1e",
                                         "+1", "-", "--1", "nan", "inf", "-NaN", "tru", "nul",
                                         "\"abc", "\"a\nb\"", std::string("\"a\0b\"", 5), "\"\\x\"",
                                         "\"\\u12\"", "\"\\u12G4\"", "{} {}", "[] x", "'a'",
                                         "[1]]"));

// The loop leaves a trailing comma, and the repeated k3 completes the object. 41 members are read
// but 40 names remain, with k3 still at index 3 and its number replaced by the string.
TEST(JsonReader, RepeatedNamesInLargeObjectsKeepTheFirstPlace) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) {
    text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  }
  text += "\"k3\": \"last\"}";
  Result<JsonValue> r = parse_json(text);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->names().size(), 40u);
  EXPECT_EQ(r->names()[3], "k3");
  EXPECT_EQ(r->items()[3].text, "last");
}

// Each level prints as one opening and one closing bracket, so the display text is twice the
// depth. This also needs display_text to cope with the deepest document the reader accepts.
TEST(JsonReader, NestingUpToTheLimitReadsAndBeyondFails) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  Result<JsonValue> deep = parse_json(nested(kMaxJsonDepth));
  ASSERT_TRUE(deep.has_value()) << deep.error();
  EXPECT_EQ(display_text(&*deep).size(), 2 * kMaxJsonDepth);

  Result<JsonValue> too_deep = parse_json(nested(200000));
  EXPECT_FALSE(too_deep.has_value());
  EXPECT_NE(too_deep.error().find("nested deeper"), std::string::npos) << too_deep.error();
}

// Line and column count from 1, char from 0. The question mark is at offset 9 and its line starts
// at offset 2, giving column 8.
TEST(JsonReader, ErrorsSayWhere) {
  Result<JsonValue> r = parse_json("{\n  \"a\": ?}");
  EXPECT_EQ(r.error(), "Expecting value: line 2 column 8 (char 9)");
}

}  // namespace
}  // namespace zun3
