// The doctor with its address space capped, against answers that are small
// on the wire but large in memory. A run either fits, or fails the probe that
// could not be read, or ends with status 1 and one line on standard error,
// writing no report: never with a signal.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_daemon_child.h"
#include "support/loopback.h"
#include "support/process.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

std::string eight_million_zeros() {
  std::string body = "[" + std::string(8'000'000 * 2 - 1, ',') + "]";
  for (size_t i = 1; i < body.size() - 1; i += 2) {
    body[i] = '0';
  }
  return body;
}

// Latin-1 where UTF-8 belongs: every byte is repaired to three.
std::string thirty_million_latin1_bytes() {
  return "[\"" + std::string(30'000'000, '\xE9') + "\"]";
}

// A reason of ten million escaped line separators, 60 MB as text: the text
// fits, but not also its value, the check's detail and the report.
std::string ten_million_line_separators() {
  std::string body = R"({"version": "2026.1", "safe_to_consume": true, "reason": ")";
  for (int i = 0; i < 10'000'000; ++i) {
    body += "\u2028";
  }
  return body + "\"}";
}

struct MemoryCase {
  const char* name;
  const char* path;  // the endpoint that sends the body
  std::string (*body)();
  int cap_mib;  // ulimit -v
  bool json;    // --json
  int exit_code;
  const char* line;  // a line of the report, or of standard error when no report is written
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.name;
}

const MemoryCase kCases[] = {
    // A 16 MB body of eight million values is checked, not built.
    {"HugeArrayIsCheckedNotBuilt", "/status", eight_million_zeros, 100, false, 0,
     "  [PASS] /status: HTTP 200"},
    // Repairing 30 MB of bytes takes more than the cap: that probe fails.
    {"RepairBeyondTheCapFailsTheProbe", "/status", thirty_million_latin1_bytes, 100, false, 2,
     "  [FAIL] /status: HTTP None Out of memory while reading the answer"},
    // The probes fit, the checks and the report do not.
    {"ReportBeyondTheCapEndsTheRun", "/contract", ten_million_line_separators, 120, false, 1,
     "zun3-doctor: error: out of memory: no report written"},
    {"JsonReportBeyondTheCapEndsTheRun", "/contract", ten_million_line_separators, 120, true, 1,
     "zun3-doctor: error: out of memory: no report written"},
};

class OutOfMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemory, EndsWithAReportOrAClearExit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves";
#else
  const MemoryCase& c = GetParam();
  TempDir dir;
  std::string body = c.body();
  std::string route =
      dir.write("answer", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body);
  body = std::string();
  FakeDaemon daemon("healthy", {"--route", std::string(c.path) + "=" + route});
  ASSERT_TRUE(daemon.ok());
  std::string script = "ulimit -v " + std::to_string(c.cap_mib * 1024) +
                       "; exec \"$0\" --base-url \"$1\"" + (c.json ? " --json" : "");
  RunResult run = run_program("/bin/sh", "sh", {"-c", script, DOCTOR_BIN, daemon.url()}, 60);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  if (c.exit_code == 1) {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.line) + "\n");
    return;
  }
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = lines_of(run.out);
  EXPECT_EQ(lines.size(), 24u) << run.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << run.out;
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Address-space caps from below the first that lets a run write its report:
// memory runs out while the libraries load, while the program copies its
// arguments, or so early that the runtime cannot even make the exception.
// Past the loader's own refusal, every run ends with the one line and status
// 1, or with a report.
TEST(OutOfMemory, CapsTooTightToStartEndWithTheOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves";
#else
  const std::string url = "http://127.0.0.1:" + std::to_string(unused_loopback_port());
  auto run_capped = [&](int cap_kib) {
    std::string script =
        "ulimit -v " + std::to_string(cap_kib) + "; exec \"$0\" --base-url \"$1\" --timeout 1";
    return run_program("/bin/sh", "sh", {"-c", script, DOCTOR_BIN, url}, 30);
  };
  int first_report = 0;
  for (int mib = 4; mib <= 256 && first_report == 0; ++mib) {
    if (run_capped(mib * 1024).exit_code == 2) {
      first_report = mib * 1024;
    }
  }
  ASSERT_NE(first_report, 0) << "no run wrote a report";
  int one_line_endings = 0;
  // Steps of 16 KiB through the last 1.5 MiB: the range where the arguments
  // or the exception no longer fit is a few times wider.
  for (int cap = first_report - 1536; cap < first_report; cap += 16) {
    RunResult run = run_capped(cap);
    SCOPED_TRACE("ulimit -v " + std::to_string(cap));
    std::vector<std::string> err = lines_of(run.err);
    if (run.exit_code == 127) {
      // The loader could not map a library or its own data: the program never ran.
      EXPECT_EQ(run.out, "");
      continue;
    }
    if (run.exit_code == 1) {
      ++one_line_endings;
      EXPECT_EQ(run.out, "");
      // A library's constructor may have complained before the program ran.
      ASSERT_FALSE(err.empty());
      EXPECT_EQ(err.back(), "zun3-doctor: error: out of memory: no report written") << run.err;
      continue;
    }
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(lines_of(run.out).size(), 24u) << run.out;
  }
  EXPECT_GT(one_line_endings, 0);
#endif
}

}  // namespace
}  // namespace zun3::e2e
