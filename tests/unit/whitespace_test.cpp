#include "common/whitespace.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

TEST(Whitespace, TrimsTheUnicodeSetOnly) {
  EXPECT_EQ(trim_whitespace(
                " \t\n\v\f\r\x1c\x1f x y \xC2\x85\xC2\xA0\xE2\x80\x83\xE2\x80\xA8\xE3\x80\x80"),
            "x y");
  // Zero-width space and BOM are not whitespace.
  EXPECT_EQ(trim_whitespace("\xE2\x80\x8Bx\xEF\xBB\xBF"), "\xE2\x80\x8Bx\xEF\xBB\xBF");
  EXPECT_EQ(trim_whitespace("   "), "");
  EXPECT_EQ(trim_whitespace("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace zun3
