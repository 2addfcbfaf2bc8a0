/*
 * Checks the text shown for JSON values and for optional values, which is spelled as Python would
 * print them. The table rows are parsed with parse_json and the result is handed to display_text
 * by pointer. A last test covers the overloads for absent values, which need no parsing.
 */
#include "checks/display_text.h"

#include <gtest/gtest.h>

#include "json/reader.h"

namespace zun3 {
namespace {

struct ValueCase {
  const char* name;
  const char* json;
  // A string at the top is shown bare, but inside an array or object it is quoted and escaped.
  const char* shown;
};

// clang-format off
const ValueCase kValueCases[] = {
    {"Null",                   "null",  "None"},
    {"True",                   "true",  "True"},
    {"False",                  "false", "False"},
    {"Integer",                "1",     "1"},
    {"Real",                   "1.0",   "1.0"},
    {"StringOfAKeyword",    R"("true")", "true"},
    // Strings stand unquoted and unescaped at the top.
    {"TopStringUnescaped",   R"("it's \"x\"\n")", "it's \"x\"\n"},
    {"Array",                  R"(["ok", 3])", "['ok', 3]"},
    {"ArrayOfEveryKind",    R"([null, true, 1.5, [], {}])", "[None, True, 1.5, [], {}]"},
    {"NestedObject",          R"({"a": {"b": [1, "x"]}, "c": null})", "{'a': {'b': [1, 'x']}, 'c': None}"},
    // Quote choice and escapes inside containers.
    {"ApostropheDoubleQuoted", R"(["it's"])", R"(["it's"])"},
    {"BothQuotes",            R"(["it's \"x\""])", R"(['it\'s "x"'])"},
    {"DoubleQuote",           R"(["a\"b"])", R"(['a"b'])"},
    {"Backslash",              R"(["back\\slash"])", R"(['back\\slash'])"},
    {"Controls",               R"(["\n\r\t\u0000\u001f\u007f"])", R"(['\n\r\t\x00\x1f\x7f'])"},
    // Printable non-ASCII stays; separators, format, private-use,
    // unassigned and surrogates are escaped.
    {"PrintableNonAscii",    R"(["\u00e9\u4e2d\ud83d\ude00"])", "['\u00e9\u4e2d\U0001F600']"},
    {"UnprintableNonAscii",  R"(["\u00a0\u2028\u200b\ue000\u0378\udfff"])", R"(['\xa0\u2028\u200b\ue000\u0378\udfff'])"},
    {"AstralUnprintables",    R"(["\udb80\udc00", "\ud83e\udfff"])", R"(['\U000f0000', '\U0001fbff'])"},
    {"ApostropheInAKey",    R"({"k'": 1})", R"({"k'": 1})"},
};
// clang-format on

class DisplayText : public testing::TestWithParam<ValueCase> {};

TEST_P(DisplayText, ShowsTheValue) {
  Result<JsonValue> r = parse_json(GetParam().json);
  // Stops here on a parse error, since dereferencing r below needs a value.
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(display_text(&*r), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisplayText, testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayText, AbsentValuesReadNone) {
  // The cast gives the null pointer a type, which selects the JSON overload.
  EXPECT_EQ(display_text(static_cast<const JsonValue*>(nullptr)), "None");
  EXPECT_EQ(display_text(std::optional<std::string>()), "None");
  // An empty string is present, so it shows as nothing rather than None.
  EXPECT_EQ(display_text(std::optional<std::string>("")), "");
  EXPECT_EQ(display_text(std::optional<int>()), "None");
  EXPECT_EQ(display_text(std::optional<int>(204)), "204");
}

}  // namespace
}  // namespace zun3
