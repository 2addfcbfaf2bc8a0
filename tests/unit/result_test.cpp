#include "common/result.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace zun3 {
namespace {

Result<int> half(int n) {
  if (n % 2 != 0) {
    return Failure{"odd: " + std::to_string(n)};
  }
  return n / 2;
}

TEST(Result, CarriesTheValueOrTheMessage) {
  Result<int> even = half(8);
  ASSERT_TRUE(even);
  EXPECT_EQ(*even, 4);
  Result<int> odd = half(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "odd: 7");
}

TEST(Result, MovesAValueThatCannotBeCopied) {
  Result<std::unique_ptr<int>> r(std::make_unique<int>(3));
  std::unique_ptr<int> taken = std::move(r).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 3);
}

TEST(Result, VoidSaysOnlyWhetherItFailed) {
  Result<void> fine;
  EXPECT_TRUE(fine);
  Result<void> broken = Failure{"no"};
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "no");
}

}  // namespace
}  // namespace zun3
