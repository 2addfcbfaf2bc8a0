// Cases:
//   worst_status and the exit statuses: all PASS, a WARN, a FAIL among WARNs,
//     no checks at all
//   daemon_reached: no probe connected; an answer; a connection without an
//     answer; only a later probe connected
//   cut_by_deadline: none cut; the first of several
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

TEST(DaemonReached, AnyProbeThatConnectedOrAnswered) {
  std::array<Probe, 4> probes;
  for (Probe& probe : probes) {
    probe.result.error = "Failed to connect to 127.0.0.1 port 9";
  }
  EXPECT_FALSE(daemon_reached(probes));

  probes[3].facts.connected = true;  // connected, then the handshake failed
  EXPECT_TRUE(daemon_reached(probes));

  probes[3] = Probe{};
  probes[2].result.error.reset();
  probes[2].result.status = 200;
  EXPECT_TRUE(daemon_reached(probes));
}

TEST(CutByDeadline, IsTheFirstProbeTheDeadlineEnded) {
  std::array<Probe, 4> probes;
  EXPECT_EQ(cut_by_deadline(probes), nullptr);
  probes[1].endpoint = "/health";
  probes[1].facts.cut_by_deadline = true;
  probes[2].facts.cut_by_deadline = true;
  EXPECT_EQ(cut_by_deadline(probes), &probes[1]);
}

}  // namespace
}  // namespace zun3
