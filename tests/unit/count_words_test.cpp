// Cases: the counts the outputs name in words (the checks, the endpoints,
// the causes), the ends of the words' range and the first count beyond it.
#include "common/count_words.h"

#include <gtest/gtest.h>

#include <string>

namespace zun3 {
namespace {

struct CountCase {
  const char* name;
  size_t count;
  const char* words;
};

const CountCase kCounts[] = {
    {"Zero", 0, "zero"},          {"Four", 4, "four"},      {"Nine", 9, "nine"},
    {"Ten", 10, "ten"},           {"Twelve", 12, "twelve"}, {"Twenty", 20, "twenty"},
    {"BeyondTheWords", 21, "21"},
};

class CountInWords : public testing::TestWithParam<CountCase> {};

TEST_P(CountInWords, IsTheWordOrTheDigits) {
  EXPECT_EQ(count_in_words(GetParam().count), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountInWords, testing::ValuesIn(kCounts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
