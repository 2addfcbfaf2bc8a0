// Cases: the performance data of a run: the counts with their thresholds,
// the time with the -w and -c seconds and the -t bound as its maximum, each
// probe's time, U for a probe never measured, the certificate's days with
// the -C days as lower bounds; a time that is no duration. Every label is
// one word of letters and underscores.
#include "plugin/plugin_perfdata.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace zun3 {
namespace {

constexpr double kNow = 1'800'000'000;

struct PerfdataCase {
  std::string name;
  double seconds;                     // the whole check's time
  std::vector<double> probe_seconds;  // each probe's, in order
  PluginThresholds thresholds;
  std::function<void(Diagnosis&)> run;  // anything else of the run
  std::string perfdata;
};

void PrintTo(const PerfdataCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kCounts = "passing=9;;;0;9 warning=0;0;;0;9 failing=0;;0;0;9";

// The deadline of 3 s cut /health: its check fails, one other warns; the
// certificate ends in 29.5 days, one of its chain in 1.5.
void cut_health(Diagnosis& run) {
  run.deadline = 3;
  run.probes[1].facts.cut_by_deadline = true;
  run.checks[1].status = CheckStatus::fail;
  run.checks[7].status = CheckStatus::warn;
  CertificateFacts& certificate = run.certificate.emplace();
  certificate.not_after = static_cast<std::int64_t>(kNow + 29.5 * 86400);
  certificate.chain_earliest_not_after = static_cast<std::int64_t>(kNow + 1.5 * 86400);
}

const std::string kCutProbes =
    "status_time=0.001000s;;;0 health_time=2.900000s;;;0 contract_time=U;;;0 metrics_time=U;;;0";

const PerfdataCase kPerfdataCases[] = {
    {"TimesWithoutThresholds",
     0.0123456,
     {0.003, 0.002, 0.001, 0.0005},
     {},
     {},
     kCounts + " time=0.012346s;;;0 status_time=0.003000s;;;0 health_time=0.002000s;;;0 "
               "contract_time=0.001000s;;;0 metrics_time=0.000500s;;;0"},
    {"TimeWithTheWarningAndCriticalSeconds",
     1.5,
     {0.5, 0.5, 0.25, 0.25},
     PluginThresholds{{0.5, 2.25}, {}},
     {},
     kCounts + " time=1.500000s;0.5;2.25;0 status_time=0.500000s;;;0 health_time=0.500000s;;;0 "
               "contract_time=0.250000s;;;0 metrics_time=0.250000s;;;0"},
    {"TimeThatIsNoDurationReadsZero",
     -1,
     {0.001, 0.001, 0.001, 0.001},
     {},
     {},
     kCounts + " time=0.000000s;;;0 status_time=0.001000s;;;0 health_time=0.001000s;;;0 "
               "contract_time=0.001000s;;;0 metrics_time=0.001000s;;;0"},
    {"CountsOfAFailingRun",
     0.1,
     {0.001, 0.001, 0.001, 0.001},
     {},
     [](Diagnosis& run) {
       run.checks[1].status = CheckStatus::fail;
       run.checks[7].status = CheckStatus::warn;
       run.checks[8].status = CheckStatus::warn;
     },
     "passing=6;;;0;9 warning=2;0;;0;9 failing=1;;0;0;9 time=0.100000s;;;0 "
     "status_time=0.001000s;;;0 health_time=0.001000s;;;0 "
     "contract_time=0.001000s;;;0 metrics_time=0.001000s;;;0"},
    // The -t bound is the time's maximum.
    {"TheBoundIsTheTimesMaximum",
     0.1,
     {0.001, 0.001, 0.001, 0.001},
     PluginThresholds{{1, 2}, {}},
     [](Diagnosis& run) { run.deadline = 2.5; },
     kCounts + " time=0.100000s;1;2;0;2.5 status_time=0.001000s;;;0 health_time=0.001000s;;;0 "
               "contract_time=0.001000s;;;0 metrics_time=0.001000s;;;0"},
    // The deadline cut /health; /contract and /metrics never began. The
    // run ended a moment after the bound: its time is the bound.
    {"ProbesNeverMeasuredAreU",
     3.001,
     {0.001, 2.9, 0, 0},
     {},
     [](Diagnosis& run) { run.deadline = 3; },
     kCounts + " time=3.000000s;;;0;3 status_time=0.001000s;;;0 health_time=2.900000s;;;0 "
               "contract_time=U;;;0 metrics_time=U;;;0"},
    {"CertificateDaysAsLowerBounds",
     0.1,
     {0.001, 0.001, 0.001, 0.001},
     PluginThresholds{{}, {14, 7}},
     [](Diagnosis& run) {
       CertificateFacts& certificate = run.certificate.emplace();
       certificate.not_after = static_cast<std::int64_t>(kNow + 29.5 * 86400);
       certificate.chain_earliest_not_after = static_cast<std::int64_t>(kNow + 1.5 * 86400);
     },
     kCounts + " time=0.100000s;;;0 status_time=0.001000s;;;0 health_time=0.001000s;;;0 "
               "contract_time=0.001000s;;;0 metrics_time=0.001000s;;;0 "
               "certificate_days=29.5;14:;7: chain_days=1.5;14:;7:"},
    {"ACutUnderAWarningTimeoutWarnsAtMost",
     3.001,
     {0.001, 2.9, 0, 0},
     PluginThresholds{{1, 2}, {14, 7}, PluginState::warning},
     cut_health,
     "passing=7;;;0;9 warning=1;0;;0;9 failing=1;0;;0;9 time=3.000000s;1;;0;3 " + kCutProbes +
         " certificate_days=29.5;14: chain_days=1.5;14:"},
    // Of the two, the bound that alerts first: the lower seconds, the
    // higher days.
    {"AWarningTimeoutKeepsTheTighterBound",
     3.001,
     {0.001, 2.9, 0, 0},
     PluginThresholds{{2, 1}, {7, 14}, PluginState::warning},
     cut_health,
     "passing=7;;;0;9 warning=1;0;;0;9 failing=1;0;;0;9 time=3.000000s;1;;0;3 " + kCutProbes +
         " certificate_days=29.5;14: chain_days=1.5;14:"},
    {"ACutUnderAnOkTimeoutCarriesNoThresholds",
     3.001,
     {0.001, 2.9, 0, 0},
     PluginThresholds{{1, 2}, {14, 7}, PluginState::ok},
     cut_health,
     "passing=7;;;0;9 warning=1;;;0;9 failing=1;;;0;9 time=3.000000s;;;0;3 " + kCutProbes +
         " certificate_days=29.5 chain_days=1.5"},
    // UNKNOWN is no rating of a value: no item says WARNING or CRITICAL.
    {"ACutUnderAnUnknownTimeoutCarriesNoThresholds",
     3.001,
     {0.001, 2.9, 0, 0},
     PluginThresholds{{1, 2}, {14, 7}, PluginState::unknown},
     cut_health,
     "passing=7;;;0;9 warning=1;;;0;9 failing=1;;;0;9 time=3.000000s;;;0;3 " + kCutProbes +
         " certificate_days=29.5 chain_days=1.5"},
    {"ACutUnderACriticalTimeoutKeepsEveryThreshold",
     3.001,
     {0.001, 2.9, 0, 0},
     PluginThresholds{{1, 2}, {14, 7}, PluginState::critical},
     cut_health,
     "passing=7;;;0;9 warning=1;0;;0;9 failing=1;;0;0;9 time=3.000000s;1;2;0;3 " + kCutProbes +
         " certificate_days=29.5;14:;7: chain_days=1.5;14:;7:"},
};

class PluginPerfdata : public testing::TestWithParam<PerfdataCase> {};

TEST_P(PluginPerfdata, SaysEachFigureWithItsThresholds) {
  const PerfdataCase& c = GetParam();
  Diagnosis run;
  run.took = std::chrono::duration<double>(c.seconds);
  run.started_at = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(kNow - c.seconds)));
  const char* endpoints[] = {"/status", "/health", "/contract", "/metrics"};
  for (size_t i = 0; i < run.probes.size(); ++i) {
    run.probes[i].endpoint = endpoints[i];
    run.probes[i].facts.connected = true;
    run.probes[i].facts.timings.total = c.probe_seconds[i];
  }
  for (int i = 0; i < 9; ++i) {
    add_check(run.checks, "c" + std::to_string(i), CheckStatus::pass, "");
  }
  if (c.run) {
    c.run(run);
  }
  std::string perfdata = plugin_perfdata(plugin_state(run, c.thresholds), run, c.thresholds);
  EXPECT_EQ(perfdata, c.perfdata);
  EXPECT_TRUE(std::regex_match(perfdata, std::regex("([a-z_]+=[^ ']+)( [a-z_]+=[^ ']+)*")))
      << perfdata;
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginPerfdata, testing::ValuesIn(kPerfdataCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zun3
