// Cases:
//   a stat line: the fields after the command's name, whatever the name holds
//     (spaces, parentheses, a closing parenthesis and digits); refused without
//     a name or with too few fields
//   btime: on the first line or a later one; absent
//   this process: every family, its CPU time counted, its start in the past
#include "exporter/process_metrics.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zun3 {
namespace {

// A stat line of `name` with utime 1200, stime 34, starttime 5678, vsize
// 1048576 and rss 256.
std::string stat_line(const std::string& name) {
  return "4242 (" + name +
         ") S 1 4242 4242 0 -1 4194560 100 0 0 0 1200 34 0 0 20 0 3 0 5678 1048576 256 "
         "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";
}

struct StatCase {
  std::string name;
  std::string command;
};

const StatCase kStatCases[] = {
    {"Plain", "zun3-doctor-exp"},
    {"Spaces", "a b c"},
    {"Parentheses", "(x) (y)"},
    {"ClosingParenthesisAndDigits", "x) S 1 2 3"},
    {"Empty", ""},
};

class ProcStat : public testing::TestWithParam<StatCase> {};

TEST_P(ProcStat, FieldsAfterTheName) {
  Result<ProcessStat> stat = parse_proc_stat(stat_line(GetParam().command));
  ASSERT_TRUE(stat) << stat.error();
  EXPECT_EQ(stat->user_ticks, 1200u);
  EXPECT_EQ(stat->system_ticks, 34u);
  EXPECT_EQ(stat->start_ticks, 5678u);
  EXPECT_EQ(stat->virtual_bytes, 1048576u);
  EXPECT_EQ(stat->resident_pages, 256u);
}

INSTANTIATE_TEST_SUITE_P(Names, ProcStat, testing::ValuesIn(kStatCases),
                         [](const auto& info) { return info.param.name; });

TEST(ProcStat, RefusedWithoutANameOrFields) {
  EXPECT_FALSE(parse_proc_stat("4242 zun3 S 1 2 3"));
  EXPECT_FALSE(parse_proc_stat("4242 (zun3) S 1 4242 4242 0 -1 4194560 100 0 0 0 1200 34\n"));
  EXPECT_FALSE(parse_proc_stat(""));
}

TEST(BootTime, TheBtimeLine) {
  EXPECT_EQ(boot_time_of("cpu  1 2 3\nintr 5\nbtime 1799000000\nprocesses 9\n"), 1799000000u);
  EXPECT_EQ(boot_time_of("btime 17\n"), 17u);
  EXPECT_EQ(boot_time_of("cpu  1 2 3\nbtimes 5\n"), std::nullopt);
  EXPECT_EQ(boot_time_of("cpu  1 2 3\nbtime x\n"), std::nullopt);
}

TEST(ProcessFamilies, ThisProcess) {
  // Some CPU time to count.
  volatile double sink = 0;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
       std::chrono::steady_clock::now() < until;) {
    sink = sink + 1;
  }
  std::string text = process_families();
  for (const std::string family : {"process_cpu_seconds_total", "process_resident_memory_bytes",
                                   "process_virtual_memory_bytes", "process_open_fds",
                                   "process_max_fds", "process_start_time_seconds"}) {
    EXPECT_NE(text.find("\n" + family + " "), std::string::npos) << family << "\n" << text;
    EXPECT_NE(text.find("# TYPE " + family + " "), std::string::npos) << family;
  }
  auto value = [&text](const std::string& family) {
    size_t at = text.find("\n" + family + " ");
    return std::stod(text.substr(at + family.size() + 2));
  };
  EXPECT_GT(value("process_cpu_seconds_total"), 0);
  double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(value("process_start_time_seconds"), now + 1);
  EXPECT_GT(value("process_start_time_seconds"), now - 3600);
  EXPECT_GE(value("process_open_fds"), 3);
}

}  // namespace
}  // namespace zun3
