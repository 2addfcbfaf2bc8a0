// Cases: which bound stops the reading of trust files at a moment, and what
// the limit keeps once one has.
//
//   case             deadline     wait ends    at now: stops as
//   NoBound          -            -            none
//   BothAhead        +2 s         +1 s         none
//   WaitPassed       +2 s         -1 s         timeout
//   DeadlinePassed   -1 s         +1 s         deadline
//   BothPassed       -1 s         -2 s         deadline (the run's bound wins)
//   OnlyWaitPassed   -            at now       timeout
//   OnlyDeadline     at now       -            deadline
#include "probe/tls/read_limit.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace zun3 {
namespace {

using Clock = ReadLimit::Clock;
using std::chrono::seconds;

struct LimitCase {
  const char* name;
  std::optional<seconds> deadline;   // from now
  std::optional<seconds> wait_ends;  // from now
  ReadLimit::Stop stop;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

const LimitCase kLimitCases[] = {
    {"NoBound", std::nullopt, std::nullopt, ReadLimit::Stop::none},
    {"BothAhead", seconds(2), seconds(1), ReadLimit::Stop::none},
    {"WaitPassed", seconds(2), seconds(-1), ReadLimit::Stop::timeout},
    {"DeadlinePassed", seconds(-1), seconds(1), ReadLimit::Stop::deadline},
    {"BothPassed", seconds(-1), seconds(-2), ReadLimit::Stop::deadline},
    {"OnlyWaitPassed", std::nullopt, seconds(0), ReadLimit::Stop::timeout},
    {"OnlyDeadline", seconds(0), std::nullopt, ReadLimit::Stop::deadline},
};

class ReadLimitReached : public testing::TestWithParam<LimitCase> {};

TEST_P(ReadLimitReached, StopsAsTheBoundPassed) {
  const LimitCase& c = GetParam();
  const Clock::time_point now = Clock::now();
  auto at = [&](std::optional<seconds> offset) -> std::optional<Clock::time_point> {
    if (!offset) {
      return std::nullopt;
    }
    return now + *offset;
  };
  ReadLimit limit(at(c.deadline), at(c.wait_ends));
  const bool stops = c.stop != ReadLimit::Stop::none;
  EXPECT_EQ(limit.reached("the trust bundle /a.pem", now), stops);
  EXPECT_EQ(limit.stop(), c.stop);
  EXPECT_EQ(limit.file(), stops ? "the trust bundle /a.pem" : "");
}

INSTANTIATE_TEST_SUITE_P(Bounds, ReadLimitReached, testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Once stopped, the limit stops every later read, at any moment, and keeps
// the first file and bound it stopped.
TEST(ReadLimitReached, KeepsTheFirstStop) {
  const Clock::time_point now = Clock::now();
  ReadLimit limit(now + seconds(10), now + seconds(1));
  EXPECT_FALSE(limit.reached("the trust bundle /a.pem", now));
  EXPECT_TRUE(limit.reached("the trust bundle /a.pem", now + seconds(2)));
  EXPECT_TRUE(limit.reached("the certificate directory's entry /d/0.0", now));
  EXPECT_TRUE(limit.reached("the certificate directory's entry /d/0.0", now + seconds(20)));
  EXPECT_EQ(limit.stop(), ReadLimit::Stop::timeout);
  EXPECT_EQ(limit.file(), "the trust bundle /a.pem");
}

}  // namespace
}  // namespace zun3
