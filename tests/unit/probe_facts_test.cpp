#include "probe/probe_facts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zun3 {
namespace {

// libcurl's cumulative timers (microseconds) for the ways a probe goes.
struct TimerCase {
  const char* name;
  CumulativeTimes times;
};

// clang-format off
const TimerCase kAnswered[] = {
    {"new_tls_connection",   {1000, 3000, 10000, 210000, 250000, 1}},
    {"new_plain_connection", {1000, 3000, 0, 5000, 6000, 1}},
    // A reused connection reports the lookup of its cache and no connect.
    {"reused_connection",    {40, 0, 0, 2000, 2500, 0}},
    // What libcurl may still report of the handshake the connection once made.
    {"reused_tls_connection", {40, 900, 8000, 2000, 2500, 0}},
};
// clang-format on

double sum_of_phases(const ProbeTimings& t) {
  return t.lookup + t.connect + t.tls + t.first_byte + t.transfer;
}

TEST(PhaseTimings, PhasesOfAnAnsweredProbeSumToItsTotal) {
  for (const TimerCase& c : kAnswered) {
    SCOPED_TRACE(c.name);
    ProbeTimings t = phase_timings(c.times);
    EXPECT_DOUBLE_EQ(t.total, c.times.total / 1e6);
    EXPECT_NEAR(sum_of_phases(t), t.total, 1e-12);
  }
}

TEST(PhaseTimings, AReusedConnectionSpendsNothingOnLookupConnectOrTls) {
  for (const TimerCase& c : kAnswered) {
    if (c.times.new_connections != 0) {
      continue;
    }
    SCOPED_TRACE(c.name);
    ProbeTimings t = phase_timings(c.times);
    EXPECT_EQ(t.lookup, 0);
    EXPECT_EQ(t.connect, 0);
    EXPECT_EQ(t.tls, 0);
    EXPECT_DOUBLE_EQ(t.first_byte, c.times.start_transfer / 1e6);
  }
}

// Each phase is the stretch between the timers on either side of it, so a
// slow handshake shows as TLS time and a slow daemon as time to first byte.
TEST(PhaseTimings, EachPhaseRunsFromTheTimerBeforeItToItsOwn) {
  ProbeTimings t = phase_timings(kAnswered[0].times);
  EXPECT_DOUBLE_EQ(t.lookup, 0.001);
  EXPECT_DOUBLE_EQ(t.connect, 0.002);
  EXPECT_DOUBLE_EQ(t.tls, 0.007);
  EXPECT_DOUBLE_EQ(t.first_byte, 0.2);
  EXPECT_DOUBLE_EQ(t.transfer, 0.04);

  ProbeTimings plain = phase_timings(kAnswered[1].times);
  EXPECT_EQ(plain.tls, 0);
  EXPECT_DOUBLE_EQ(plain.first_byte, 0.002);
}

TEST(PhaseTimings, AProbeWithoutAnAnswerHasNoAnswerPhases) {
  // Refused: the lookup took its time, the connect failed, no byte came.
  ProbeTimings t = phase_timings({1000, 0, 0, 0, 1500, 1});
  EXPECT_DOUBLE_EQ(t.lookup, 0.001);
  EXPECT_EQ(t.connect, 0);
  EXPECT_EQ(t.tls, 0);
  EXPECT_EQ(t.first_byte, 0);
  EXPECT_EQ(t.transfer, 0);
  EXPECT_DOUBLE_EQ(t.total, 0.0015);
}

// Timers that read behind earlier ones, or not at all, make no negative
// phase and never change the total.
TEST(PhaseTimings, NoPhaseIsNegativeWhateverTheTimersRead) {
  const std::int64_t readings[] = {0, 1, 500, 3000, 250000};
  int runs = 0;
  for (long fresh : {0L, 1L}) {
    for (std::int64_t lookup : readings) {
      for (std::int64_t connect : readings) {
        for (std::int64_t app_connect : readings) {
          for (std::int64_t start : readings) {
            for (std::int64_t total : readings) {
              CumulativeTimes times{lookup, connect, app_connect, start, total, fresh};
              ProbeTimings t = phase_timings(times);
              ++runs;
              for (double phase : {t.lookup, t.connect, t.tls, t.first_byte, t.transfer}) {
                if (!(phase >= 0)) {
                  ADD_FAILURE() << "a phase of " << phase << " from timers " << lookup << ", "
                                << connect << ", " << app_connect << ", " << start << ", " << total
                                << " (new connections: " << fresh << ")";
                  return;
                }
              }
              ASSERT_DOUBLE_EQ(t.total, total / 1e6);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(runs, 2 * 5 * 5 * 5 * 5 * 5);
}

TEST(VerifyResult, EachVerdictHasItsOwnNameUsableAsALabelValue) {
  std::set<std::string_view> names;
  for (VerifyResult result : kVerifyResults) {
    std::string_view name = verify_result_name(result);
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    for (char c : name) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << "'" << c << "'";
    }
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(kVerifyResults));
  // The list holds every verdict, each once.
  std::set<VerifyResult> listed(std::begin(kVerifyResults), std::end(kVerifyResults));
  EXPECT_EQ(listed.size(), std::size(kVerifyResults));
  EXPECT_EQ(std::size(kVerifyResults), static_cast<size_t>(VerifyResult::other) + 1);
}

}  // namespace
}  // namespace zun3
