#include "json/number.h"

#include <gtest/gtest.h>

#include <limits>

namespace zun3 {
namespace {

struct RealCase {
  const char* name;
  double value;
  const char* shown;
};

// clang-format off
const RealCase kRealCases[] = {
    {"one", 1.0, "1.0"},
    {"two", 2.0, "2.0"},
    {"zero", 0.0, "0.0"},
    {"minus_zero", -0.0, "-0.0"},
    {"tenth", 0.1, "0.1"},
    {"negative", -2.5, "-2.5"},
    {"smallest_fixed", 0.0001, "0.0001"},
    {"small_fixed_with_digits", 0.00015, "0.00015"},
    {"largest_exponent_form", 0.00001, "1e-05"},
    {"small_exponent_with_digits", 1.5e-5, "1.5e-05"},
    {"fraction", 123.456, "123.456"},
    {"largest_fixed", 1e15, "1000000000000000.0"},
    {"sixteen_digits", 1234567890123456.7, "1234567890123456.8"},
    {"smallest_large_exponent_form", 1e16, "1e+16"},
    {"large_exponent_with_digits", 1.2345e17, "1.2345e+17"},
    {"three_digit_exponent", 1e100, "1e+100"},
    {"negative_three_digit_exponent", -1e-100, "-1e-100"},
    {"smallest_subnormal", 5e-324, "5e-324"},
    {"largest_double", 1.7976931348623157e308, "1.7976931348623157e+308"},
    {"shortest_round_trip", 0.1 + 0.2, "0.30000000000000004"},
    {"infinity", std::numeric_limits<double>::infinity(), "inf"},
    {"minus_infinity", -std::numeric_limits<double>::infinity(), "-inf"},
    {"nan", std::numeric_limits<double>::quiet_NaN(), "nan"},
};
// clang-format on

class FormatReal : public testing::TestWithParam<RealCase> {};

TEST_P(FormatReal, ShortestRoundTripInDisplayForm) {
  EXPECT_EQ(format_real(GetParam().value), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Regimes, FormatReal, testing::ValuesIn(kRealCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
