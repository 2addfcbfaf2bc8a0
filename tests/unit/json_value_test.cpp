// Cases:
//   find: a member by name, the first of several, none of that name, on a
//     value that is not an object
//   items and names: empty for scalars and for containers never filled
//   destruction: a value nested far deeper than the reader allows
#include "json/value.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zun3 {
namespace {

JsonValue object_of(const std::vector<std::pair<std::string, std::string>>& members) {
  JsonValue object = JsonValue::make_object();
  for (const auto& [name, text] : members) {
    object.mutable_children().names.push_back(name);
    object.mutable_children().items.push_back(JsonValue::make_string(text));
  }
  return object;
}

TEST(JsonValueFind, MemberByName) {
  JsonValue object = object_of({{"version", "1.4.2"}, {"mode", "strict"}, {"", "empty name"}});
  ASSERT_NE(object.find("mode"), nullptr);
  EXPECT_EQ(object.find("mode")->text, "strict");
  ASSERT_NE(object.find(""), nullptr);
  EXPECT_EQ(object.find("")->text, "empty name");
  EXPECT_EQ(object.find("Mode"), nullptr);
  EXPECT_EQ(object.find("mod"), nullptr);
  EXPECT_EQ(JsonValue::make_object().find("mode"), nullptr);
}

TEST(JsonValueFind, NothingInAValueThatIsNotAnObject) {
  // An array holding a string "mode", with a stray name beside it.
  JsonValue array = JsonValue::make_array();
  array.mutable_children().items.push_back(JsonValue::make_string("mode"));
  array.mutable_children().names.push_back("mode");
  EXPECT_EQ(array.find("mode"), nullptr);
  EXPECT_EQ(JsonValue::make_string("mode").find("mode"), nullptr);
  EXPECT_EQ(JsonValue::make_null().find(""), nullptr);
}

TEST(JsonValueChildren, NoneForScalarsAndUnfilledContainers) {
  for (const JsonValue& value :
       {JsonValue::make_null(), JsonValue::make_real(1.5), JsonValue::make_string("[1]"),
        JsonValue::make_array(), JsonValue::make_object()}) {
    EXPECT_TRUE(value.items().empty());
    EXPECT_TRUE(value.names().empty());
    EXPECT_EQ(value.children, nullptr);
  }
}

// A destructor that recursed once per level would overflow the stack here.
TEST(JsonValueDestruction, NestingTwentyTimesTheReadersLimitEndsWithoutRecursing) {
  JsonValue root = JsonValue::make_array();
  JsonValue* level = &root;
  for (int i = 0; i < 200'000; ++i) {
    JsonValue::Items& items = level->mutable_children().items;
    items.push_back(JsonValue::make_array());
    level = &items.back();
  }
  level->mutable_children().items.push_back(JsonValue::make_string("bottom"));
  EXPECT_EQ(level->items().back().text, "bottom");
}

}  // namespace
}  // namespace zun3
