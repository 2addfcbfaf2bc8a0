/*
 * Checks format_real against a table of doubles and the exact text expected for each. The table
 * pins the switch between the two forms: fixed from 0.0001 up to below 1e16, exponent outside that
 * range. Whole numbers in fixed form keep a ".0".
 */
#include "json/number.h"

#include <gtest/gtest.h>

#include <limits>

namespace zun3 {
namespace {

struct RealCase {
  const char* name;
  // The literal may not be the stored value: near 1234567890123456.7 doubles lie 0.25 apart, so it
  // is stored as ...456.75 and shown as ...456.8.
  double value;
  const char* shown;
};

// clang-format off
const RealCase kRealCases[] = {
    {"One", 1.0, "1.0"},
    {"Two", 2.0, "2.0"},
    {"Zero", 0.0, "0.0"},
    {"MinusZero", -0.0, "-0.0"},
    {"Tenth", 0.1, "0.1"},
    {"Negative", -2.5, "-2.5"},
    {"SmallestFixed", 0.0001, "0.0001"},
    {"SmallFixedWithDigits", 0.00015, "0.00015"},
    {"LargestExponentForm", 0.00001, "1e-05"},
    {"SmallExponentWithDigits", 1.5e-5, "1.5e-05"},
    {"Fraction", 123.456, "123.456"},
    {"LargestFixed", 1e15, "1000000000000000.0"},
    {"SixteenDigits", 1234567890123456.7, "1234567890123456.8"},
    {"SmallestLargeExponentForm", 1e16, "1e+16"},
    {"LargeExponentWithDigits", 1.2345e17, "1.2345e+17"},
    {"ThreeDigitExponent", 1e100, "1e+100"},
    {"NegativeThreeDigitExponent", -1e-100, "-1e-100"},
    {"SmallestSubnormal", 5e-324, "5e-324"},
    {"LargestDouble", 1.7976931348623157e308, "1.7976931348623157e+308"},
    {"ShortestRoundTrip", 0.1 + 0.2, "0.30000000000000004"},
    {"Infinity", std::numeric_limits<double>::infinity(), "inf"},
    {"MinusInfinity", -std::numeric_limits<double>::infinity(), "-inf"},
    {"Nan", std::numeric_limits<double>::quiet_NaN(), "nan"},
};
// clang-format on

class FormatReal : public testing::TestWithParam<RealCase> {};

// Comparing text also checks the sign of -0.0, which equals 0.0 as a number.
TEST_P(FormatReal, ShortestRoundTripInDisplayForm) {
  EXPECT_EQ(format_real(GetParam().value), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Regimes, FormatReal, testing::ValuesIn(kRealCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
