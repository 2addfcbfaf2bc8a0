// Cases:
//   probe_record: the target's password hidden; the worst check; the cause
//     of the first probe that did not succeed, `none` when all did; the first
//     failing check as the finding, else the first warning, else nothing;
//     the version, mode and reason, absent ones as None; each text cut on a
//     character's boundary at its bound, the report with a line saying so
//   ProbeHistory: ids 1, 2, ... in the order added; newest first; past the
//     limit the oldest dropped and no longer found; limit 0 keeps nothing
//     yet gives ids; adds from several threads at once lose no id and keep
//     the last `limit`, while readers read
#include "exporter/probe_history.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "common/utf8.h"
#include "json/reader.h"

namespace zun3 {
namespace {

// A run with its four probes named, the checks given and the version, mode
// and reason parsed from JSON text ("" leaves a value absent).
struct RunFixture {
  JsonValue version, mode, reason;
  Diagnosis run;

  RunFixture(std::vector<Check> checks, std::array<ProbeCause, 4> causes = {},
             std::string_view version_json = R"("1.4.2")",
             std::string_view mode_json = R"("strict")",
             std::string_view reason_json = R"("all clocks agree")") {
    if (!version_json.empty()) {
      version = parse_json(version_json).value();
      run.summary.status_version = &version;
    }
    if (!mode_json.empty()) {
      mode = parse_json(mode_json).value();
      run.summary.mode = &mode;
    }
    if (!reason_json.empty()) {
      reason = parse_json(reason_json).value();
      run.summary.reason = &reason;
    }
    run.checks = std::move(checks);
    const char* endpoints[] = {"/status", "/health", "/contract", "/metrics"};
    for (size_t i = 0; i < 4; ++i) {
      run.probes[i].endpoint = endpoints[i];
      run.probes[i].facts.cause = causes[i];
    }
    run.started_at = std::chrono::system_clock::time_point(std::chrono::seconds(1799116638));
    run.took = std::chrono::duration<double>(0.25);
  }
};

Check check(std::string name, CheckStatus status, std::string detail) {
  return Check{std::move(name), status, DetailText(std::move(detail))};
}

const std::vector<Check> kHealthyChecks = {
    check("/status", CheckStatus::pass, "HTTP 200"),
    check("version_consistency", CheckStatus::pass, "status=1.4.2"),
    check("safe_to_consume", CheckStatus::pass, "safe_to_consume=True"),
};

struct RecordCase {
  std::string name;
  std::vector<Check> checks;
  std::array<ProbeCause, 4> causes;
  CheckStatus worst;
  ProbeCause cause;
  std::string finding;
};

// clang-format off
const RecordCase kRecordCases[] = {
    {"AllPass", kHealthyChecks, {}, CheckStatus::pass, ProbeCause::none, ""},
    {"WarningOnly",
     {check("/status", CheckStatus::pass, "HTTP 200"),
      check("version_consistency", CheckStatus::warn, "Could not fully verify"),
      check("config_present", CheckStatus::warn, "config_present=None")},
     {}, CheckStatus::warn, ProbeCause::none, "version_consistency: Could not fully verify"},
    {"FailureAfterAWarning",
     {check("version_consistency", CheckStatus::warn, "Could not fully verify"),
      check("/contract", CheckStatus::fail, "HTTP 500"),
      check("/metrics", CheckStatus::fail, "HTTP 404")},
     {ProbeCause::none, ProbeCause::none, ProbeCause::http_status, ProbeCause::http_status},
     CheckStatus::fail, ProbeCause::http_status, "/contract: HTTP 500"},
    {"FirstCauseInRunOrder",
     {check("/status", CheckStatus::fail, "HTTP None timed out")},
     {ProbeCause::none, ProbeCause::timeout, ProbeCause::deadline, ProbeCause::deadline},
     CheckStatus::fail, ProbeCause::timeout, "/status: HTTP None timed out"},
    {"CauseWithoutFailingCheck", kHealthyChecks,
     {ProbeCause::none, ProbeCause::none, ProbeCause::none, ProbeCause::invalid_json},
     CheckStatus::pass, ProbeCause::invalid_json, ""},
};
// clang-format on

class ProbeRecordOf : public testing::TestWithParam<RecordCase> {};

TEST_P(ProbeRecordOf, WorstCheckCauseAndFinding) {
  const RecordCase& c = GetParam();
  RunFixture r(c.checks, c.causes);
  ProbeRecord record = probe_record(r.run, "http://127.0.0.1:9095", "default", "the report\n");
  EXPECT_EQ(record.worst, c.worst);
  EXPECT_EQ(probe_cause_name(record.cause), probe_cause_name(c.cause));
  EXPECT_EQ(record.finding, c.finding);
  EXPECT_EQ(record.target, "http://127.0.0.1:9095");
  EXPECT_EQ(record.module, "default");
  EXPECT_EQ(record.version, "1.4.2");
  EXPECT_EQ(record.mode, "strict");
  EXPECT_EQ(record.reason, "all clocks agree");
  EXPECT_EQ(record.seconds, 0.25);
  EXPECT_EQ(record.started_at, r.run.started_at);
  EXPECT_EQ(record.report, "the report\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeRecordOf, testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return info.param.name; });

TEST(ProbeRecord, TargetPasswordHidden) {
  RunFixture r(kHealthyChecks);
  ProbeRecord record = probe_record(r.run, "http://admin:s3cret@127.0.0.1:9095", "m", "");
  EXPECT_EQ(record.target, "http://admin:***@127.0.0.1:9095");
}

TEST(ProbeRecord, AbsentVersionModeAndReasonReadNone) {
  RunFixture r(kHealthyChecks, {}, "", "", "");
  ProbeRecord record = probe_record(r.run, "http://h", "m", "");
  EXPECT_EQ(record.version, "None");
  EXPECT_EQ(record.mode, "None");
  EXPECT_EQ(record.reason, "None");
}

TEST(ProbeRecord, OtherKindsByTheirDisplayText) {
  RunFixture r(kHealthyChecks, {}, "1.5", "[\"a\", 2]", "false");
  ProbeRecord record = probe_record(r.run, "http://h", "m", "");
  EXPECT_EQ(record.version, "1.5");
  EXPECT_EQ(record.mode, "['a', 2]");
  EXPECT_EQ(record.reason, "False");
}

// Whether `text` is valid UTF-8 (what repair_utf8 leaves as it is).
bool valid_utf8(const std::string& text) {
  return repair_utf8(text) == text;
}

TEST(ProbeRecord, EachTextCutAtItsBoundBetweenCharacters) {
  // "€" is three bytes: no bound falls on a character's boundary by chance
  // for all of the texts.
  std::string euros;
  for (int i = 0; i < 30000; ++i) {
    euros += "\xe2\x82\xac";
  }
  RunFixture r({check("safe_to_consume", CheckStatus::fail, "reason=" + euros)}, {},
               "\"" + euros + "\"", "\"" + euros + "\"", "\"" + euros + "\"");
  ProbeRecord record = probe_record(r.run, "http://h/" + euros, "m", "Base URL: " + euros + "\n");

  for (auto [text, bound] : {std::pair{&record.target, kKeptTargetBytes},
                             {&record.version, kKeptFieldBytes},
                             {&record.mode, kKeptFieldBytes},
                             {&record.reason, kKeptFieldBytes},
                             {&record.finding, kKeptFieldBytes},
                             {&record.report, kKeptReportBytes}}) {
    EXPECT_LE(text->size(), bound);
    EXPECT_GT(text->size(), bound - 8);
    EXPECT_TRUE(valid_utf8(*text));
  }
  EXPECT_TRUE(record.target.starts_with("http://h/\xe2\x82\xac"));
  EXPECT_TRUE(record.target.ends_with("\xe2\x82\xac\xe2\x80\xa6"));
  EXPECT_TRUE(record.finding.starts_with("safe_to_consume: reason=\xe2\x82\xac"));
  EXPECT_TRUE(
      record.report.ends_with("\n[the rest of this report is not kept: it runs past 64 "
                              "KiB]\n"))
      << record.report.substr(record.report.size() - 80);
}

TEST(ProbeRecord, ReportWithinTheBoundKeptWhole) {
  RunFixture r(kHealthyChecks);
  std::string report(kKeptReportBytes, 'x');
  EXPECT_EQ(probe_record(r.run, "http://h", "m", report).report, report);
}

ProbeRecord named(std::string module) {
  ProbeRecord record;
  record.module = std::move(module);
  return record;
}

std::vector<std::string> modules_of(const ProbeHistory& history) {
  std::vector<std::string> out;
  for (const auto& record : history.newest_first()) {
    out.push_back(record->module);
  }
  return out;
}

TEST(ProbeHistory, IdsInOrderAddedNewestFirst) {
  ProbeHistory history(100);
  EXPECT_TRUE(history.newest_first().empty());
  EXPECT_EQ(history.add(named("a")), 1u);
  EXPECT_EQ(history.add(named("b")), 2u);
  EXPECT_EQ(history.add(named("c")), 3u);
  EXPECT_EQ(modules_of(history), (std::vector<std::string>{"c", "b", "a"}));
  std::vector<std::uint64_t> ids;
  for (const auto& record : history.newest_first()) {
    ids.push_back(record->id);
  }
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 2, 1}));
  ASSERT_NE(history.find(2), nullptr);
  EXPECT_EQ(history.find(2)->module, "b");
  EXPECT_EQ(history.find(0), nullptr);
  EXPECT_EQ(history.find(4), nullptr);
}

TEST(ProbeHistory, PastTheLimitTheOldestDropped) {
  ProbeHistory history(3);
  for (std::string module : {"a", "b", "c", "d", "e"}) {
    history.add(named(module));
  }
  EXPECT_EQ(modules_of(history), (std::vector<std::string>{"e", "d", "c"}));
  EXPECT_EQ(history.find(1), nullptr);
  EXPECT_EQ(history.find(2), nullptr);
  for (std::uint64_t id : {3, 4, 5}) {
    ASSERT_NE(history.find(id), nullptr) << id;
    EXPECT_EQ(history.find(id)->id, id);
    EXPECT_EQ(history.find(id)->module, std::string(1, static_cast<char>('a' + id - 1)));
  }
  EXPECT_EQ(history.find(6), nullptr);
}

TEST(ProbeHistory, ARecordReadOutlivesItsDropping) {
  ProbeHistory history(1);
  history.add(named("a"));
  std::shared_ptr<const ProbeRecord> held = history.find(1);
  history.add(named("b"));
  EXPECT_EQ(history.find(1), nullptr);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->module, "a");
}

TEST(ProbeHistory, LimitZeroKeepsNothingYetGivesIds) {
  ProbeHistory history(0);
  EXPECT_EQ(history.add(named("a")), 1u);
  EXPECT_EQ(history.add(named("b")), 2u);
  EXPECT_TRUE(history.newest_first().empty());
  EXPECT_EQ(history.find(1), nullptr);
  EXPECT_EQ(history.find(2), nullptr);
}

TEST(ProbeHistory, ConcurrentAddsLoseNoIdAndKeepTheLast) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  constexpr std::size_t kLimit = 50;
  ProbeHistory history(kLimit);
  std::atomic<bool> adding{true};
  std::atomic<bool> consistent{true};
  // A reader meanwhile: ids falling one by one, the newest found by its id
  // unless dropped since.
  std::thread reader([&] {
    while (adding) {
      auto records = history.newest_first();
      if (records.size() > kLimit) {
        consistent = false;
      }
      for (size_t i = 1; i < records.size(); ++i) {
        if (records[i]->id + 1 != records[i - 1]->id) {
          consistent = false;
        }
      }
      if (!records.empty()) {
        auto found = history.find(records.front()->id);
        if (found != nullptr && found != records.front()) {
          consistent = false;
        }
      }
    }
  });
  std::vector<std::vector<std::uint64_t>> ids(kThreads);
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t) {
    adders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ids[t].push_back(history.add(named(std::to_string(t))));
      }
    });
  }
  for (std::thread& adder : adders) {
    adder.join();
  }
  adding = false;
  reader.join();

  EXPECT_TRUE(consistent);
  std::set<std::uint64_t> all;
  for (const auto& each : ids) {
    EXPECT_TRUE(std::is_sorted(each.begin(), each.end()));
    all.insert(each.begin(), each.end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 1u);
  EXPECT_EQ(*all.rbegin(), static_cast<std::uint64_t>(kThreads * kEach));
  auto kept = history.newest_first();
  ASSERT_EQ(kept.size(), kLimit);
  EXPECT_EQ(kept.front()->id, static_cast<std::uint64_t>(kThreads * kEach));
  EXPECT_EQ(kept.back()->id, kThreads * kEach - kLimit + 1);
}

}  // namespace
}  // namespace zun3
