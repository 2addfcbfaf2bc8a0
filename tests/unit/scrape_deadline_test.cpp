// Cases: Prometheus' scrape timeout less the offset; capped by the module's
// deadline; never below zero; the module's deadline when the header is
// absent, not a number, not positive, NaN or infinite
#include "exporter/scrape_deadline.h"

#include <gtest/gtest.h>

namespace zun3 {
namespace {

struct DeadlineCase {
  std::string name;
  std::optional<std::string> header;
  double offset;
  double module_deadline;
  double seconds;
};

const DeadlineCase kDeadlineCases[] = {
    {"HeaderLessOffset", "10", 0.5, 9.5, 9.5},
    {"ShortScrapeTimeout", "3", 0.5, 9.5, 2.5},
    {"FractionalHeader", " 1.25 ", 0.25, 9.5, 1.0},
    {"CappedByTheModule", "60", 0.5, 9.5, 9.5},
    {"ShortModule", "10", 0.5, 2, 2},
    {"OffsetAboveTheTimeout", "0.25", 0.5, 9.5, 0},
    {"NoOffset", "4", 0, 9.5, 4},
    {"NoHeader", std::nullopt, 0.5, 7, 7},
    {"NotANumber", "soon", 0.5, 7, 7},
    {"Zero", "0", 0.5, 7, 7},
    {"Negative", "-3", 0.5, 7, 7},
    {"Nan", "nan", 0.5, 7, 7},
    {"Infinite", "inf", 0.5, 7, 7},
};

class ScrapeDeadline : public testing::TestWithParam<DeadlineCase> {};

TEST_P(ScrapeDeadline, IsTheScrapeTimeoutLessTheOffsetWithinTheModules) {
  const DeadlineCase& c = GetParam();
  std::optional<std::string_view> header;
  if (c.header) {
    header = *c.header;
  }
  EXPECT_DOUBLE_EQ(scrape_deadline(header, c.offset, c.module_deadline), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrapeDeadline, testing::ValuesIn(kDeadlineCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zun3
