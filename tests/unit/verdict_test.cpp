// Cases:
//   worst_status and the exit statuses: all PASS, a WARN, a FAIL among WARNs,
//     no checks at all
#include "checks/verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zun3 {
namespace {

struct StatusCase {
  std::string name;
  std::vector<CheckStatus> statuses;
  CheckStatus worst;
  int exit_status;
};

const StatusCase kStatusCases[] = {
    {"AllPass", {CheckStatus::pass, CheckStatus::pass}, CheckStatus::pass, 0},
    {"OneWarns", {CheckStatus::pass, CheckStatus::warn}, CheckStatus::warn, 0},
    {"FailAmongWarnings",
     {CheckStatus::warn, CheckStatus::fail, CheckStatus::warn},
     CheckStatus::fail,
     2},
    {"NoChecks", {}, CheckStatus::pass, 0},
};

class Verdict : public testing::TestWithParam<StatusCase> {};

TEST_P(Verdict, TheWorstCheckDecides) {
  const StatusCase& c = GetParam();
  CheckList checks;
  for (CheckStatus status : c.statuses) {
    add_check(checks, "c", status, "");
  }
  EXPECT_EQ(worst_status(checks), c.worst);
  EXPECT_EQ(doctor_exit_status(checks), c.exit_status);
  EXPECT_EQ(textfile_exit_status(checks), c.exit_status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Verdict, testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zun3
