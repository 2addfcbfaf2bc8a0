// Daemon text on the operator's terminal: controls escaped there, the bytes
// untouched through a pipe.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/fake_daemon_child.h"
#include "support/process.h"
#include "support/report_lines.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

using namespace std::string_literals;

// Opens a pseudo-terminal with no output processing, so the bytes arrive as
// written (a line feed stays a line feed), both ends closed on exec; marks
// the current test failed when it cannot.
bool open_raw_terminal(int& master, int& slave) {
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return false;
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return true;
}

// Runs the doctor under test with its standard output on a pseudo-terminal
// and its standard error on a pipe; `out` holds the bytes the terminal
// received, with no output processing (a line feed stays a line feed). Past
// `limit_seconds` the process is killed and the current test fails.
RunResult run_doctor_on_terminal(const std::vector<std::string>& args, double limit_seconds = 60) {
  int master = -1;
  int slave = -1;
  if (!open_raw_terminal(master, slave)) {
    return {-1, {}, {}, 0};
  }
  return run_child(DOCTOR_BIN, "zun3-doctor", args, limit_seconds, slave, master);
}

std::string contract_with_reason(const std::string& json_reason) {
  std::string body = R"({"version": "2026.1", "safe_to_consume": true, "mode": "strict", )"
                     R"("reason": "x)" +
                     json_reason + R"(y"})";
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// One piece of daemon text: the raw response for `path`, then the report's
// text as a pipe gets it and as the terminal shows it.
struct TerminalCase {
  const char* name;
  std::string path;
  std::string response;
  std::string piped;
  std::string on_terminal;
};

const TerminalCase kTerminalCases[] = {
    {"EscapeSequence", "/contract", contract_with_reason(R"(\u001b[2J)"), "  reason: x\x1b[2Jy\n",
     "  reason: x\\x1b[2Jy\n"},
    {"WindowTitle", "/contract", contract_with_reason(R"(\u001b]0;owned\u0007)"),
     "  reason: x\x1b]0;owned\x07y\n", "  reason: x\\x1b]0;owned\\x07y\n"},
    {"CarriageReturn", "/contract", contract_with_reason(R"(\r[PASS])"), "  reason: x\r[PASS]y\n",
     "  reason: x\\r[PASS]y\n"},
    {"OtherC0", "/contract", contract_with_reason(R"(\u0000\b\u000b\f\u001f)"),
     "  reason: x\0\x08\x0b\x0c\x1fy\n"s, "  reason: x\\x00\\x08\\x0b\\x0c\\x1fy\n"},
    {"Delete", "/contract", contract_with_reason(R"(\u007f)"), "  reason: x\x7fy\n",
     "  reason: x\\x7fy\n"},
    {"C1", "/contract", contract_with_reason(R"(\u0080\u0085\u009b\u009f)"),
     "  reason: x\xc2\x80\xc2\x85\xc2\x9b\xc2\x9fy\n", "  reason: x\\x80\\x85\\x9b\\x9fy\n"},
    {"Bidi", "/contract", contract_with_reason(R"(\u200e\u200f\u202a\u202e\u2066\u2069)"),
     "  reason: x\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9y\n",
     "  reason: x\\u200e\\u200f\\u202a\\u202e\\u2066\\u2069y\n"},
    {"BidiControlSet", "/contract",
     contract_with_reason(
         R"(\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069)"),
     "  reason: x\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"
     "\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9y\n",
     "  reason: x\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067\\u2068"
     "\\u2069y\n"},
    {"ArabicLetterMarkInReasonPhrase", "/status",
     "HTTP/1.1 503 Busy\xd8\x9c\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
     "  [FAIL] /status: HTTP None HTTP Error 503: Busy\xd8\x9c\n",
     "  [FAIL] /status: HTTP None HTTP Error 503: Busy\\u061c\n"},
    {"LineFeedAndTabKept", "/contract", contract_with_reason(R"(a\nb\tc)"), "  reason: xa\nb\tcy\n",
     "  reason: xa\nb\tcy\n"},
    {"PrintableKept", "/contract", contract_with_reason(R"(\u00e9\u2028\\x1b)"),
     "  reason: x\xc3\xa9\xe2\x80\xa8\\x1by\n", "  reason: x\xc3\xa9\xe2\x80\xa8\\x1by\n"},
    {"LoneSurrogate", "/contract", contract_with_reason(R"(\ud800)"), "  reason: x\xef\xbf\xbdy\n",
     "  reason: x\xef\xbf\xbdy\n"},
    {"ReasonPhrase", "/status",
     "HTTP/1.1 503 Busy\xc2\x9b\x1b]0;owned\x07\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
     "  [FAIL] /status: HTTP None HTTP Error 503: Busy\xc2\x9b\x1b]0;owned\x07\n",
     "  [FAIL] /status: HTTP None HTTP Error 503: Busy\\x9b\\x1b]0;owned\\x07\n"},
};

// The offset of the first character in `text` that acts on a terminal, or
// npos; read byte by byte from the UTF-8 forms.
size_t first_terminal_control(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = [&](size_t k) {
      return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    };
    bool c0 = b(0) < 0x20 && b(0) != '\n' && b(0) != '\t';
    bool c1 = b(0) == 0xc2 && b(1) >= 0x80 && b(1) <= 0x9f;
    bool bidi =
        (b(0) == 0xd8 && b(1) == 0x9c) ||
        (b(0) == 0xe2 &&
         ((b(1) == 0x80 && (b(2) == 0x8e || b(2) == 0x8f || (b(2) >= 0xaa && b(2) <= 0xae))) ||
          (b(1) == 0x81 && b(2) >= 0xa6 && b(2) <= 0xa9)));
    if (c0 || c1 || bidi || b(0) == 0x7f) {
      return i;
    }
  }
  return std::string::npos;
}

// The report without its timestamp line, which differs between two runs.
std::string without_timestamp(const std::string& report) {
  std::string kept;
  for (const std::string& line : lines_of(report)) {
    if (line.find("Generated UTC: ") == std::string::npos &&
        line.find("\"generated_at_utc\": ") == std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept;
}

void PrintTo(const TerminalCase& c, std::ostream* os) {
  *os << c.name;
}

class DaemonText : public testing::TestWithParam<TerminalCase> {};

TEST_P(DaemonText, EscapedOnATerminalUnchangedThroughAPipe) {
  const TerminalCase& c = GetParam();
  TempDir dir;
  FakeDaemon daemon("healthy", {"--route", c.path + "=" + dir.write("reply", c.response)});
  ASSERT_TRUE(daemon.ok());

  RunResult piped = run_doctor({"--base-url", daemon.url()});
  RunResult shown = run_doctor_on_terminal({"--base-url", daemon.url()});

  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(shown.exit_code, piped.exit_code);
  EXPECT_NE(piped.out.find(c.piped), std::string::npos) << piped.out;
  EXPECT_NE(shown.out.find(c.on_terminal), std::string::npos) << shown.out;
  size_t control = first_terminal_control(shown.out);
  EXPECT_EQ(control, std::string::npos) << "at " << control << " of:\n" << shown.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DaemonText, testing::ValuesIn(kTerminalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DaemonText, JsonReportIsTheSameOnATerminal) {
  TempDir dir;
  const std::string reply = contract_with_reason(R"(\u001b]0;t\u0007\r\u0085\u202e\n)");
  FakeDaemon daemon("healthy", {"--route", "/contract=" + dir.write("reply", reply)});
  ASSERT_TRUE(daemon.ok());

  RunResult piped = run_doctor({"--base-url", daemon.url(), "--json"});
  RunResult shown = run_doctor_on_terminal({"--base-url", daemon.url(), "--json"});

  EXPECT_EQ(shown.exit_code, piped.exit_code);
  EXPECT_NE(piped.out.find(R"("reason": "x\u001b]0;t\u0007\r\u0085\u202e\ny")"), std::string::npos)
      << piped.out;
  EXPECT_EQ(without_timestamp(shown.out), without_timestamp(piped.out));
}

// Runs `binary` with its standard output and standard error both on one
// pseudo-terminal; `out` holds what the terminal received from either.
RunResult run_on_terminal(const std::string& binary, const std::vector<std::string>& args) {
  int master = -1;
  int slave = -1;
  if (!open_raw_terminal(master, slave)) {
    return {-1, {}, {}, 0};
  }
  std::vector<std::string> shell_args = {"-c", "exec \"$0\" \"$@\" 2>&1", binary};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  return run_child("/bin/sh", "sh", shell_args, 60, slave, master);
}

// A usage error quoting an argument that would retitle and clear a terminal.
struct UsageErrorCase {
  const char* name;
  const char* binary;
  std::vector<std::string> args;
  int exit_code;
};

const std::string kRetitleAndClear = "\x1b]0;PWNED\x07\x1b[2J";
const std::string kRetitleAndClearEscaped = "\\x1b]0;PWNED\\x07\\x1b[2J";

const UsageErrorCase kUsageErrorCases[] = {
    {"DoctorTimeout", DOCTOR_BIN, {"--timeout", kRetitleAndClear}, 2},
    {"DoctorStrayArgument", DOCTOR_BIN, {"x" + kRetitleAndClear}, 2},
    {"DoctorMisspeltOption", DOCTOR_BIN, {"--bas-url=" + kRetitleAndClear}, 2},
    {"DoctorC1AndBidi", DOCTOR_BIN, {"--timeout", kRetitleAndClear + "\xc2\x9b\xe2\x80\xae"}, 2},
    {"TextfileDeadline",
     TEXTFILE_BIN,
     {"--deadline", kRetitleAndClear, "--output", "/nonexistent/x.prom"},
     64},
    {"TextfileStrayArgument",
     TEXTFILE_BIN,
     {"--output", "/nonexistent/x.prom", kRetitleAndClear},
     64},
};

void PrintTo(const UsageErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class UsageErrorText : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(UsageErrorText, EscapedOnATerminalUnchangedThroughAPipe) {
  const UsageErrorCase& c = GetParam();
  RunResult piped = run_program(c.binary, c.binary, c.args, 60);
  RunResult shown = run_on_terminal(c.binary, c.args);

  EXPECT_EQ(piped.exit_code, c.exit_code) << piped.err;
  EXPECT_EQ(shown.exit_code, c.exit_code) << shown.out;
  EXPECT_NE(piped.err.find(kRetitleAndClear), std::string::npos) << piped.err;
  EXPECT_NE(shown.out.find(kRetitleAndClearEscaped), std::string::npos) << shown.out;
  size_t control = first_terminal_control(shown.out);
  EXPECT_EQ(control, std::string::npos) << "at " << control << " of:\n" << shown.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, UsageErrorText, testing::ValuesIn(kUsageErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3::e2e
