// Cases:
//   daemon_reached: no probe connected; an answer; a connection without an
//     answer; only a later probe connected
//   cut_by_deadline: none cut; the first of several
#include "core/diagnosis.h"

#include <gtest/gtest.h>

#include <array>

namespace zun3 {
namespace {

TEST(DaemonReached, AnyProbeThatConnectedOrAnswered) {
  Diagnosis run;
  std::array<Probe, 4>& probes = run.probes;
  for (Probe& probe : probes) {
    probe.result.error = "Failed to connect to 127.0.0.1 port 9";
  }
  EXPECT_FALSE(daemon_reached(run));

  probes[3].facts.connected = true;  // connected, then the handshake failed
  EXPECT_TRUE(daemon_reached(run));

  probes[3] = Probe{};
  probes[2].result.error.reset();
  probes[2].result.status = 200;
  EXPECT_TRUE(daemon_reached(run));
}

TEST(CutByDeadline, IsTheFirstProbeTheDeadlineEnded) {
  Diagnosis run;
  std::array<Probe, 4>& probes = run.probes;
  EXPECT_EQ(cut_by_deadline(run), nullptr);
  probes[1].endpoint = "/health";
  probes[1].facts.cut_by_deadline = true;
  probes[2].facts.cut_by_deadline = true;
  EXPECT_EQ(cut_by_deadline(run), &probes[1]);
}

}  // namespace
}  // namespace zun3
