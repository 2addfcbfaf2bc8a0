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
  std::string shown;
};

// clang-format off
const ValidCase kValidCases[] = {
    {"null", "null", "None"},
    {"true_in_spaces", " true ", "True"},
    {"false_in_whitespace", "\t\r\nfalse\n", "False"},
    {"zero", "0", "0"},
    {"minus_zero", "-0", "0"},
    {"negative", "-12", "-12"},
    {"big_integer", "123456789012345678901234567890", "123456789012345678901234567890"},
    {"big_negative_integer", "-18446744073709551617", "-18446744073709551617"},
    {"real", "1.0", "1.0"},
    {"minus_zero_real", "-0.0", "-0.0"},
    {"overflow", "1e400", "inf"},
    {"negative_overflow", "-1e400", "-inf"},
    {"underflow", "1e-400", "0.0"},
    {"negative_underflow", "-1e-400", "-0.0"},
    {"capital_exponent", "1E2", "100.0"},
    {"negative_exponent", "2.5e-5", "2.5e-05"},
    {"nan", "NaN", "nan"},
    {"infinity", "Infinity", "inf"},
    {"minus_infinity", "-Infinity", "-inf"},
    // Correct rounding at the edge of the double range.
    {"largest_double", "1.7976931348623157e308", "1.7976931348623157e+308"},
    {"smallest_double", "4.9406564584124654e-324", "5e-324"},
    {"string_escapes", R"("a\"b\\c\/d")", "a\"b\\c/d"},
    {"control_escapes", R"(["\b\f\n\r\t"])", R"(['\x08\x0c\n\r\t'])"},
    {"unicode_escapes", R"("\u00e9\ud83d\ude00")", "\u00e9\U0001F600"},
    // Lone surrogates survive as code points.
    {"lone_surrogates", R"(["\ud800", "\udc00x", "\ud800\u0041"])", R"(['\ud800', '\udc00x', '\ud800A'])"},
    {"empty_array", "[]", "[]"},
    {"empty_object", "{}", "{}"},
    {"nested_containers", "[1, [2, [3]], {}]", "[1, [2, [3]], {}]"},
    {"members_in_their_order", R"({"b": 1, "a": 2})", "{'b': 1, 'a': 2}"},
    // A repeated name keeps the last value at the first place.
    {"repeated_name", R"({"a": 1, "b": 2, "a": 3})", "{'a': 3, 'b': 2}"},
    {"raw_utf8", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    {"raw_delete", "\"\x7F\"", "\x7F"},
};
// clang-format on

class JsonReaderValid : public testing::TestWithParam<ValidCase> {};

TEST_P(JsonReaderValid, ReadsTheValue) {
  Result<JsonValue> r = parse_json(GetParam().json);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(display_text(&*r), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderValid, testing::ValuesIn(kValidCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  std::string json;
};

// clang-format off
const InvalidCase kInvalidCases[] = {
    {"empty", ""},
    {"only_spaces", "   "},
    {"byte_order_mark", "\xEF\xBB\xBF{}"},
    {"unclosed_object", "{"},
    {"trailing_comma_in_array", "[1,]"},
    {"missing_comma", "[1 2]"},
    {"missing_colon", "{\"a\" 1}"},
    {"trailing_comma_in_object", "{\"a\":1,}"},
    {"unquoted_name", "{a:1}"},
    {"leading_zero", "01"},
    {"no_fraction_digits", "1."},
    {"no_integer_digits", ".5"},
    {"no_exponent_digits", "1e"},
    {"plus_sign", "+1"},
    {"lone_minus", "-"},
    {"double_minus", "--1"},
    {"lower_case_nan", "nan"},
    {"lower_case_inf", "inf"},
    {"negative_nan", "-NaN"},
    {"cut_true", "tru"},
    {"cut_null", "nul"},
    {"unclosed_string", "\"abc"},
    {"raw_line_feed_in_string", "\"a\nb\""},
    {"raw_nul_in_string", std::string("\"a\0b\"", 5)},
    {"unknown_escape", "\"\\x\""},
    {"short_unicode_escape", "\"\\u12\""},
    {"bad_unicode_escape", "\"\\u12G4\""},
    {"two_values", "{} {}"},
    {"text_after_the_value", "[] x"},
    {"single_quotes", "'a'"},
    {"extra_close", "[1]]"},
};
// clang-format on

class JsonReaderInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(JsonReaderInvalid, FailsWithAMessage) {
  Result<JsonValue> r = parse_json(GetParam().json);
  EXPECT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(r.error().find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderInvalid, testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST(JsonReader, NestingUpToTheLimitReadsAndBeyondFails) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  Result<JsonValue> deep = parse_json(nested(kMaxJsonDepth));
  ASSERT_TRUE(deep.has_value()) << deep.error();
  EXPECT_EQ(display_text(&*deep).size(), 2 * kMaxJsonDepth);

  Result<JsonValue> too_deep = parse_json(nested(200000));
  EXPECT_FALSE(too_deep.has_value());
  EXPECT_NE(too_deep.error().find("nested deeper"), std::string::npos) << too_deep.error();
}

TEST(JsonReader, ErrorsSayWhere) {
  Result<JsonValue> r = parse_json("{\n  \"a\": ?}");
  EXPECT_EQ(r.error(), "Expecting value: line 2 column 8 (char 9)");
}

}  // namespace
}  // namespace zun3
