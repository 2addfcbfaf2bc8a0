/*
 * Pins the text that format_real gives for a double. A table pairs values with expected strings,
 * and one parameterized test compares each pair, so a new case needs only a new row.
 */
#include "json/number.h"

#include <gtest/gtest.h>

#include <limits>

namespace zun3 {
namespace {

struct RealCase {
  double value;
  const char* shown;
};

class FormatReal : public testing::TestWithParam<RealCase> {};

TEST_P(FormatReal, ShortestRoundTripInDisplayForm) {
  EXPECT_EQ(format_real(GetParam().value), GetParam().shown);
}

// Plain notation holds from 0.0001 up to below 1e16: 1e15 ends in ".0", while 0.00001 becomes
// "1e-05" and 1e16 "1e+16". Near 1234567890123456.7 doubles lie 0.25 apart, so the stored value is
// ...456.75 and the shortest text that reads back ends in .8.
INSTANTIATE_TEST_SUITE_P(
    Regimes, FormatReal,
    testing::Values(RealCase{1.0, "1.0"}, RealCase{2.0, "2.0"}, RealCase{0.0, "0.0"},
                    RealCase{-0.0, "-0.0"}, RealCase{0.1, "0.1"}, RealCase{-2.5, "-2.5"},
                    RealCase{0.0001, "0.0001"}, RealCase{0.00015, "0.00015"},
                    RealCase{0.00001, "1e-05"}, RealCase{1.5e-5, "1.5e-05"},
                    RealCase{123.456, "123.456"}, RealCase{1e15, "1000000000000000.0"},
                    RealCase{1234567890123456.7, "1234567890123456.8"}, RealCase{1e16, "1e+16"},
                    RealCase{1.2345e17, "1.2345e+17"}, RealCase{1e100, "1e+100"},
                    RealCase{-1e-100, "-1e-100"}, RealCase{5e-324, "5e-324"},
                    RealCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                    RealCase{0.1 + 0.2, "0.30000000000000004"},
                    RealCase{std::numeric_limits<double>::infinity(), "inf"},
                    RealCase{-std::numeric_limits<double>::infinity(), "-inf"},
                    RealCase{std::numeric_limits<double>::quiet_NaN(), "nan"}));

}  // namespace
}  // namespace zun3
