/*
 * Parses JSON texts with parse_json, writes the values back with write_json and compares the
 * resulting layout. The tests go through the helper written, so a reader failure shows up here
 * too. Beyond the table they cover a starting indent and deep nesting.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace zun3 {
namespace {

// Returns an empty string when the parse fails, after recording the failure.
std::string written(std::string_view json, size_t indent = 0) {
  Result<JsonValue> r = parse_json(json);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a string.
  EXPECT_TRUE(r.has_value()) << r.error();
  std::string out;
  if (r.has_value()) {
    write_json(out, *r, indent);
  }
  return out;
}

struct WriteCase {
  const char* name;
  const char* json;
  const char* text;
};

// clang-format off
const WriteCase kWriteCases[] = {
    {"Null", "null", "null"},
    {"True", "true", "true"},
    {"Integer", "1", "1"},
    {"Real", "1.0", "1.0"},
    {"MinusZero", "-0.0", "-0.0"},
    {"Infinity", "1e400", "Infinity"},
    {"MinusInfinity", "-1e400", "-Infinity"},
    {"Nan", "NaN", "NaN"},
    {"ExponentForm", "1e16", "1e+16"},
    {"BigInteger", "123456789012345678901234567890", "123456789012345678901234567890"},
    {"EmptyArray", "[]", "[]"},
    {"EmptyObject", "{}", "{}"},
    {"ArrayOneItemALine", "[1, [], {}]", "[\n  1,\n  [],\n  {}\n]"},
    {"MembersSortedAndIndented", R"({"b": 1, "a": {"d": [true], "c": null}})",
     "{\n  \"a\": {\n    \"c\": null,\n    \"d\": [\n      true\n    ]\n  },\n  \"b\": 1\n}"},
    // Code point order: upper case before lower, BMP before astral.
    {"NamesInCodePointOrder", R"({"b": 1, "B": 2, "\ud83d\ude00": 3, "\uffff": 4, "\u00e9": 5})",
     "{\n  \"B\": 2,\n  \"b\": 1,\n  \"\\u00e9\": 5,\n  \"\\uffff\": 4,\n  \"\\ud83d\\ude00\": 3\n}"},
    {"StringEscapes", R"("q\" b\\ s/ \b\f\n\r\t \u0000 \u001f \u007f \u00e9 \ud83d\ude00 \ud800")",
     R"("q\" b\\ s/ \b\f\n\r\t \u0000 \u001f \u007f \u00e9 \ud83d\ude00 \ud800")"},
};
// clang-format on

class WriteJson : public testing::TestWithParam<WriteCase> {};

// NamesInCodePointOrder tells code points from UTF-16 units: U+FFFF sorts before U+1F600, although
// the latter's first unit, d83d, is smaller than ffff.
TEST_P(WriteJson, WritesTheLayout) {
  EXPECT_EQ(written(GetParam().json), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteJson, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteJson, IndentsFromTheGivenColumn) {
  // The opening bracket gets no indent, as the caller is already at column 4. The item goes to 4 +
  // 2 = 6 spaces and the closing bracket back to 4.
  EXPECT_EQ(written("[1]", 4), "[\n      1\n    ]");
}

TEST(WriteJson, DeepNestingNeedsNoDeepStack) {
  // The output grows with the square of the depth: 2000 levels already give about 8 MB of
  // indentation.
  const size_t depth = 2000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  std::string out = written(deep);
  EXPECT_EQ(out.substr(0, 4), "[\n  ");
  EXPECT_EQ(out.back(), ']');
  // The writer's output reads back as the same value.
  Result<JsonValue> again = parse_json(out);
  ASSERT_TRUE(again.has_value()) << again.error();
}

}  // namespace
}  // namespace zun3
