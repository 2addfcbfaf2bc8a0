/*
 * Runs JsonDocument, which parses a text and hands out single members through find, against
 * parse_json, which builds the whole value. Each member case writes the found member with
 * write_json and compares it with a literal and with the same member of the whole value. Each
 * invalid case must fail in both parsers with equal error text. The remaining tests cover
 * has_members, the text the document holds, and a large array read through find.
 */
#include "json/document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/reader.h"
#include "json/writer.h"

namespace zun3 {
namespace {

// A text, a member name, and the member's value as the writer shows it
// (nullopt: no such member).
struct MemberCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string json;
  std::string member;
  std::optional<std::string> written;
};

// The expected texts follow write_json's layout: names sorted, one item a line, two spaces a
// level. That is why NestedValueBuiltWhole reads "y" before "x" but expects "x" first.
const MemberCase kMemberCases[] = {
    {"Plain", R"({"a": 1, "b": true})", "b", "true"},
    {"RepeatKeepsLast", R"({"a": 1, "b": 2, "a": [3]})", "a", "[\n  3\n]"},
    {"NestedNamesAreNotMembers", R"({"a": {"b": 1}, "c": [{"b": 2}]})", "b", std::nullopt},
    {"NestedValueBuiltWhole", R"({"a": {"y": 1, "x": [null, "s"]}})", "a",
     "{\n  \"x\": [\n    null,\n    \"s\"\n  ],\n  \"y\": 1\n}"},
    {"EscapedName", R"({"\u0061\u00e9": 5})", "a\xC3\xA9", "5"},
    {"EscapedQuoteInName", R"({"a\"b": 6, "a": 7})", "a\"b", "6"},
    {"NameEndsInBackslash", R"({"x\\": 8, "x": 9})", "x\\", "8"},
    {"LoneSurrogateName", R"({"\ud800": 1})", "\xED\xA0\x80", "1"},
    {"SpacesAroundColon", "{ \"a\"\t:\n [ ] , \"b\" : 0 }", "a", "[]"},
    {"ExactInteger", R"({"n": -123456789012345678901234567890})", "n",
     "-123456789012345678901234567890"},
    {"Words", R"({"n": -Infinity, "m": NaN})", "n", "-Infinity"},
    {"Absent", R"({"a": 1})", "A", std::nullopt},
    {"PrefixIsNotTheName", R"({"ab": 1})", "a", std::nullopt},
    {"ArrayHasNoMembers", R"([{"a": 1}])", "a", std::nullopt},
    {"StringHasNoMembers", R"("a")", "a", std::nullopt},
};

class DocumentMember : public testing::TestWithParam<MemberCase> {};

// A document is parsed afresh for each case, so the first find below is also the first use of that
// member.
TEST_P(DocumentMember, IsTheValueParseJsonKeeps) {
  const MemberCase& c = GetParam();
  Result<JsonDocument> document = JsonDocument::parse(c.json);
  ASSERT_TRUE(document) << document.error();
  const JsonValue* value = document->find(c.member);
  // An assertion that stops the test, because *c.written is read below whenever value is not null.
  // For "Absent" both sides are false and the test goes on.
  ASSERT_EQ(value != nullptr, c.written.has_value());
  if (value) {
    std::string out;
    write_json(out, *value);
    EXPECT_EQ(out, *c.written);
    // The same member as the whole value holds it.
    Result<JsonValue> whole = parse_json(c.json);
    ASSERT_TRUE(whole);
    std::string expected;
    write_json(expected, *whole->find(c.member));
    EXPECT_EQ(out, expected);
  }
  // Compares pointers, not contents: the second lookup must return the very object of the first,
  // and nullptr again for an absent name.
  EXPECT_EQ(document->find(c.member), value) << "a member is built once";
}

// The lambda turns the case name into the test name, as in
// Cases/DocumentMember.IsTheValueParseJsonKeeps/Plain.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentMember, testing::ValuesIn(kMemberCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct MembersCase {
  const char* name;
  const char* json;
  bool has_members;
};

// clang-format off
const MembersCase kMembersCases[] = {
    {"NullMember", R"({"a": null})", true},
    {"RepeatedMember", " {\"a\": 1, \"a\": 2} ", true},
    {"EmptyObject", "{}", false},
    {"Array", "[1, 2]", false},
    {"ArrayOfObject", "[{\"a\": 1}]", false},
    {"String", "\"{}\"", false},
    {"Number", "0", false},
    {"Null", "null", false},
};
// clang-format on

class DocumentHasMembers : public testing::TestWithParam<MembersCase> {};

// A member counts even when its value is null. Arrays have no members, not even when an object is
// inside, and the string "{}" is not taken for an object.
TEST_P(DocumentHasMembers, OnlyForANonEmptyObject) {
  Result<JsonDocument> document = JsonDocument::parse(GetParam().json);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->has_members(), GetParam().has_members);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentHasMembers, testing::ValuesIn(kMembersCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  // A std::string rather than a C string, because RawNulInMember holds a NUL byte at which a C
  // string would end.
  std::string json;
};

// clang-format off
const InvalidCase kInvalidCases[] = {
    {"Empty", ""},
    {"ByteOrderMark", "\xEF\xBB\xBF{}"},
    {"TrailingComma", "{\"a\": 1,}"},
    {"MissingColon", "{\"a\" 1}"},
    {"MissingCommaInMember", "{\"a\": [1 2]}"},
    {"UnknownEscapeInMember", "{\"a\": \"\\x\"}"},
    {"LeadingZeroInMember", "{\"a\": 01}"},
    {"NegativeNanInMember", "{\"a\": -NaN}"},
    {"CutEscapeAfterSurrogate", "{\"a\": \"\\ud800\\u12\"}"},
    {"TextAfterTheObject", "{\"a\": 1} x"},
    {"RawNulInMember", std::string("{\"a\": \"\0\"}", 9)},
    {"NestedTooDeep", std::string(10001, '[') + std::string(10001, ']')},
};
// clang-format on

class DocumentInvalid : public testing::TestWithParam<InvalidCase> {};

// The cases named InMember hold their error inside a member's value. parse itself must report it,
// with no call to find.
TEST_P(DocumentInvalid, FailsAsParseJsonFails) {
  Result<JsonDocument> document = JsonDocument::parse(GetParam().json);
  Result<JsonValue> whole = parse_json(GetParam().json);
  // Both results must be failures before error() is read from them.
  ASSERT_FALSE(whole);
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error(), whole.error());
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentInvalid, testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is {"version": ..., "samples": [...]} with 1001 objects in the array.
TEST(JsonDocument, KeepsTheTextAndBuildsOnlyWhatIsRead) {
  std::string text = R"({"version": "1.4.2", "samples": [)";
  for (int i = 0; i < 1000; ++i) {
    text += R"({"id": )" + std::to_string(i) + "}, ";
  }
  // Each round of the loop leaves a comma and a space behind, so this empty object closes the list
  // properly and brings the count from 1000 to 1001.
  text += "{}]}";
  Result<JsonDocument> document = JsonDocument::parse(text);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->text(), text);
  // Guards the dereference in the next line, which would crash on a missing member.
  ASSERT_NE(document->find("version"), nullptr);
  EXPECT_EQ(document->find("version")->text, "1.4.2");
  ASSERT_NE(document->find("samples"), nullptr);
  EXPECT_EQ(document->find("samples")->items().size(), 1001u);
}

}  // namespace
}  // namespace zun3
