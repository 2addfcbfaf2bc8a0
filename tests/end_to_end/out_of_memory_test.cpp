// The programs with their address space capped. The doctor against answers
// that are small on the wire but large in memory: a run either fits, or fails
// the probe that could not be read, or ends with status 1 and one line on
// standard error, writing no report. Every program, capped too tightly to
// start: its one line and status, never a signal.
#include <algorithm>
#include <fstream>
#include <iterator>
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

// A program as the caps below run it: its binary and extra arguments, the
// status of a run that probed and wrote its output, and the one line it ends
// with when memory runs out, on standard error or standard output.
struct CappedProgram {
  const char* name;
  const char* binary;
  std::vector<std::string> args;  // before the base URL's option
  const char* url_option;
  int written_status;
  int out_of_memory_status;
  bool line_on_standard_output;
  const char* line;
};

void PrintTo(const CappedProgram& p, std::ostream* os) {
  *os << p.name;
}

class OutOfMemoryAtStart : public testing::TestWithParam<CappedProgram> {};

// Address-space caps from below the first that lets a run write its output:
// memory runs out while the libraries load, while the program copies its
// arguments, or so early that the runtime cannot even make the exception.
// Past the loader's own refusal, every run ends with the one line and the
// program's status for it, or with its output.
TEST_P(OutOfMemoryAtStart, CapsTooTightToStartEndWithTheOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves";
#else
  const CappedProgram& program = GetParam();
  TempDir dir;
  const RefusingPort refusing;
  const std::string url = refusing.url();
  std::vector<std::string> args = {"-c", "", program.binary};
  for (const std::string& arg : program.args) {
    args.push_back(arg == "OUTPUT" ? (dir.path() / "zun3_doctor.prom").string() : arg);
  }
  args.insert(args.end(), {program.url_option, url, "--timeout", "1"});
  auto run_capped = [&](int cap_kib) {
    args[1] = "ulimit -v " + std::to_string(cap_kib) + "; exec \"$0\" \"$@\"";
    return run_program("/bin/sh", "sh", args, 30);
  };
  int first_written = 0;
  for (int mib = 4; mib <= 256 && first_written == 0; ++mib) {
    if (run_capped(mib * 1024).exit_code == program.written_status) {
      first_written = mib * 1024;
    }
  }
  ASSERT_NE(first_written, 0) << "no run wrote its output";
  int one_line_endings = 0;
  // Steps of 16 KiB through the last 1.5 MiB: the range where the arguments
  // or the exception no longer fit is a few times wider.
  for (int cap = first_written - 1536; cap < first_written; cap += 16) {
    RunResult run = run_capped(cap);
    SCOPED_TRACE("ulimit -v " + std::to_string(cap));
    if (run.exit_code == 127) {
      // The loader could not map a library or its own data: the program never ran.
      EXPECT_EQ(run.out, "");
      continue;
    }
    if (run.exit_code == program.out_of_memory_status) {
      ++one_line_endings;
      // A library's constructor may have complained before the program ran.
      std::vector<std::string> lines =
          lines_of(program.line_on_standard_output ? run.out : run.err);
      ASSERT_FALSE(lines.empty()) << run.out << run.err;
      EXPECT_EQ(lines.back(), program.line) << run.out << run.err;
      if (!program.line_on_standard_output) {
        EXPECT_EQ(run.out, "");
      }
      continue;
    }
    EXPECT_EQ(run.exit_code, program.written_status) << run.out << run.err;
  }
  EXPECT_GT(one_line_endings, 0);
#endif
}

const CappedProgram kCappedPrograms[] = {
    {"Doctor",
     DOCTOR_BIN,
     {},
     "--base-url",
     2,
     1,
     false,
     "zun3-doctor: error: out of memory: no report written"},
    {"TextfileWriter",
     TEXTFILE_BIN,
     {"--output", "OUTPUT"},
     "--base-url",
     2,
     1,
     false,
     "zun3-doctor-textfile: error: out of memory: no textfile written"},
    {"Plugin", PLUGIN_BIN, {}, "-u", 2, 3, true, "ZUN3 UNKNOWN - out of memory"},
};

INSTANTIATE_TEST_SUITE_P(Programs, OutOfMemoryAtStart, testing::ValuesIn(kCappedPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

// One build-info line of 60 MiB, the whole /metrics answer, read under an
// address-space cap: the line the filter keeps is held once, its label
// referred to by the check and the outputs, not copied. The writer and the
// plugin, which bound their labels, fit in about once the line beside what
// a small run takes (30 MiB here); the doctor, which reports the label whole,
// in about twice. Each run used about five times the line before.
struct LongLineCase {
  const char* name;
  const char* binary;
  std::vector<std::string> args;  // before the base URL; OUTPUT: the writer's file
  const char* url_option;
  int cap_mib;  // 40 MiB beside this many times the line
  double lines;
};

void PrintTo(const LongLineCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr size_t kLongLine = 60u << 20;

const LongLineCase kLongLineCases[] = {
    {"Doctor", DOCTOR_BIN, {}, "--base-url", 40, 3},
    {"DoctorJson", DOCTOR_BIN, {"--json"}, "--base-url", 40, 3},
    {"Writer", TEXTFILE_BIN, {"--output", "OUTPUT"}, "--base-url", 40, 2},
    {"Plugin", PLUGIN_BIN, {}, "-u", 40, 2},
};

class LongBuildInfoLine : public testing::TestWithParam<LongLineCase> {};

TEST_P(LongBuildInfoLine, IsHeldOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves";
#else
  const LongLineCase& c = GetParam();
  TempDir dir;
  std::string label(kLongLine, 'A');
  std::string body =
      "zun3_build_info{daemon_version=\"" + label + "\",contract_version=\"2026.1\"} 1\n";
  std::string route =
      dir.write("metrics", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + body);
  body = std::string();
  FakeDaemon daemon("healthy", {"--route", "/metrics=" + route});
  ASSERT_TRUE(daemon.ok());
  const int cap_mib = c.cap_mib + static_cast<int>(c.lines * static_cast<double>(kLongLine >> 20));
  std::string output = (dir.path() / "zun3_doctor.prom").string();
  std::vector<std::string> args = {
      "-c", "ulimit -v " + std::to_string(cap_mib * 1024) + "; exec \"$0\" \"$@\"", c.binary};
  for (const std::string& arg : c.args) {
    args.push_back(arg == "OUTPUT" ? output : arg);
  }
  args.insert(args.end(), {c.url_option, daemon.url()});
  RunResult run = run_program("/bin/sh", "sh", args, 60);
  // The daemon's version is not /status's: version_consistency fails.
  EXPECT_EQ(run.exit_code, 2) << run.err;
  if (c.binary == std::string(TEXTFILE_BIN)) {
    std::string text = read_file(output);
    EXPECT_NE(text.find("check=\"/metrics\",state=\"PASS\"} 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("metrics_daemon_version=\"AAAA"), std::string::npos);
  } else if (c.binary == std::string(PLUGIN_BIN)) {
    EXPECT_NE(run.out.find("[PASS] /metrics: HTTP 200\n"), std::string::npos) << run.out;
  } else {
    // The report carries the label whole.
    EXPECT_NE(run.out.find("metrics_daemon=" + label + ", metrics_contract=2026.1"),
              std::string::npos)
        << run.out.substr(0, 2000) << run.err;
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Programs, LongBuildInfoLine, testing::ValuesIn(kLongLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e
