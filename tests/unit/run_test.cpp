// Cases, each the doctor's whole run in a child of the test, against a
// loopback port that refuses connections:
//   a usage error: status 2, the usage line and the error on standard error
//   --help: status 0, the help text named after argv[0] (its last part)
//   --help to a full disk: status 1, one line saying why
//   a daemon down: status 2, the text report, or the JSON one with --json
// (A report the doctor cannot write is hostile_test's UnwritableReport.)
#include "run/run.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/in_child.h"
#include "support/loopback.h"

namespace zun3 {
namespace {

using e2e::RefusingPort;

struct RunCase {
  const char* name;
  std::vector<std::string> argv;  // "{url}" stands for the refusing port's
  const char* stdout_path;        // null: a pipe
  int status;
  std::string out_begins;  // empty: no output at all
  std::string err_begins;  // both empty: nothing on standard error
  std::string err_ends;
};

const std::string kUsage = "usage: zun3-doctor [-h] [--base-url BASE_URL]";

const RunCase kCases[] = {
    {"UsageErrorIsStatus2",
     {"zun3-doctor", "--bogus"},
     nullptr,
     2,
     "",
     kUsage,
     "\nzun3-doctor: error: unrecognized or ambiguous option: --bogus\n"},
    {"HelpIsStatus0", {"zun3-doctor", "--help"}, nullptr, 0, kUsage, "", ""},
    {"HelpNamedAfterArgvZero",
     {"/opt/bin/doctor-copy", "--help"},
     nullptr,
     0,
     "usage: doctor-copy [-h]",
     "",
     ""},
    {"HelpOnAFullDiskIsStatus1",
     {"zun3-doctor", "--help"},
     "/dev/full",
     1,
     "",
     "zun3-doctor: error: cannot write the help text: No space left on device\n",
     ""},
    {"DaemonDownIsStatus2WithTheReport",
     {"zun3-doctor", "--base-url", "{url}", "--timeout", "5"},
     nullptr,
     2,
     "ZUN-3 Doctor Report\n===================\nGenerated UTC: ",
     "",
     ""},
    {"DaemonDownInJson",
     {"zun3-doctor", "--base-url", "{url}", "--json"},
     nullptr,
     2,
     "{\n",
     "",
     ""},
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class DoctorRun : public testing::TestWithParam<RunCase> {};

TEST_P(DoctorRun, EndsWithItsStatusAndOutput) {
  const RunCase& c = GetParam();
  RefusingPort port;
  std::vector<std::string> argv = c.argv;
  for (std::string& arg : argv) {
    if (arg == "{url}") {
      arg = port.url();
    }
  }

  ChildEnd end = run_in_child([&argv] { return run_doctor(argv); }, c.stdout_path);

  EXPECT_EQ(end.status, c.status) << end.out << end.err;
  if (c.out_begins.empty()) {
    EXPECT_EQ(end.out, "");
  }
  EXPECT_TRUE(end.out.starts_with(c.out_begins)) << end.out;
  if (c.err_begins.empty() && c.err_ends.empty()) {
    EXPECT_EQ(end.err, "");
  }
  EXPECT_TRUE(end.err.starts_with(c.err_begins)) << end.err;
  EXPECT_TRUE(end.err.ends_with(c.err_ends)) << end.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, DoctorRun, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
