// The rehearsal daemon itself under clients that misbehave, and its usage
// errors: it stays bounded, answers what HTTP allows and logs nothing that
// could drive a terminal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_daemon_child.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace zun3::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

// A client socket connected to 127.0.0.1:`port`, or -1 after marking the
// current test failed.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "connect: " << std::strerror(errno);
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  return fd;
}

// What arrives on `fd` within `seconds`, and whether the daemon closed the
// connection by then.
struct Received {
  std::string bytes;
  bool closed = false;
  double seconds = 0;  // until the close, or the whole wait
};

Received receive_for(int fd, double seconds) {
  Received got;
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left)) <= 0) {
      continue;
    }
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      got.closed = true;
      break;
    }
    got.bytes.append(buffer, static_cast<size_t>(n));
  }
  got.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return got;
}

void send_text(int fd, const std::string& text) {
  ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Command lines the fake daemon refuses, exit status 2, before listening.
// {dir} is a temporary folder holding a FIFO named "fifo".
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;     // in the usage error
  bool allocates = false;  // refused once an allocation has failed
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

const RefusalCase kRefusals[] = {
    {"StatusBytesTooLarge",
     {"--scenario", "big-status", "--status-bytes", "99999999999999"},
     "cannot allocate the big-status scenario's body (--status-bytes 99999999999999)",
     true},
    {"MetricsBytesTooLarge",
     {"--scenario", "big-metrics", "--metrics-bytes", "99999999999999"},
     "cannot allocate the big-metrics scenario's body (--metrics-bytes 99999999999999)",
     true},
    {"RouteToDevice", {"--route", "/x=/dev/zero"}, "cannot read /dev/zero: not a regular file"},
    {"RouteToFifo", {"--route", "/x={dir}/fifo"}, "cannot read {dir}/fifo: not a regular file"},
    {"RouteToFolder", {"--route", "/x={dir}"}, "cannot read {dir}: not a regular file"},
    {"RouteToNothing", {"--route", "/x={dir}/none"}, "cannot read {dir}/none: No such file"},
    {"RequestTimeoutZero", {"--request-timeout", "0"}, "invalid request timeout: 0"},
    {"RequestTimeoutNotANumber", {"--request-timeout", "soon"}, "invalid request timeout: soon"},
};

std::string filled(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) {
    text.replace(at, 5, dir);
  }
  return text;
}

class FakeDaemonRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(FakeDaemonRefuses, WithAUsageError) {
  const RefusalCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.allocates) {
    GTEST_SKIP() << "AddressSanitizer ends the process on an allocation it cannot make";
  }
#endif
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::vector<std::string> args = {"--port", "0", "--lifetime", "5"};
  for (const std::string& arg : c.args) {
    args.push_back(filled(arg, dir.path().string()));
  }
  RunResult run = run_program(FAKE_DAEMON_BIN, "zun3-fake-daemon", args, 30);
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("zun3-fake-daemon: error: " + filled(c.message, dir.path().string())),
            std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, FakeDaemonRefuses, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Request heads the daemon answers: a line may end in LF alone.
struct HeadCase {
  const char* name;
  std::string head;
};

void PrintTo(const HeadCase& c, std::ostream* os) {
  *os << c.name;
}

const HeadCase kHeads[] = {
    {"CrLf", "GET /status HTTP/1.1\r\nHost: x\r\n\r\n"},
    {"LineFeedsOnly", "GET /status HTTP/1.1\nHost: x\n\n"},
    {"LineFeedThenCrLf", "GET /status HTTP/1.1\nHost: x\n\r\n"},
    {"CrLfThenLineFeed", "GET /status HTTP/1.1\r\nHost: x\r\n\n"},
    {"NoHeaderLineFeeds", "GET /status HTTP/1.0\n\n"},
};

class FakeDaemonReads : public testing::TestWithParam<HeadCase> {};

TEST_P(FakeDaemonReads, RequestHeadAsHttpAllows) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  int fd = connect_to(daemon.port());
  ASSERT_GE(fd, 0);
  send_text(fd, GetParam().head);
  Received got = receive_for(fd, 5);
  close(fd);
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.bytes;
  EXPECT_NE(got.bytes.find("\"version\""), std::string::npos) << got.bytes;
  EXPECT_EQ(daemon.requests(), std::vector<std::string>{"request GET /status"});
}

INSTANTIATE_TEST_SUITE_P(Heads, FakeDaemonReads, testing::ValuesIn(kHeads),
                         [](const auto& info) { return std::string(info.param.name); });

// A client that never finishes its request is dropped once the bound has
// passed, unanswered.
struct IdleCase {
  const char* name;
  std::string sent;
};

void PrintTo(const IdleCase& c, std::ostream* os) {
  *os << c.name;
}

const IdleCase kIdleClients[] = {
    {"SendsNothing", ""},
    {"RequestLineOnly", "GET /status HTTP/1.1\r\n"},
    {"HalfABlankLine", "GET /status HTTP/1.1\r\nHost: x\r\n\r"},
};

class FakeDaemonDrops : public testing::TestWithParam<IdleCase> {};

TEST_P(FakeDaemonDrops, IdleRequestAfterItsBound) {
  FakeDaemon daemon("healthy", {"--request-timeout", "0.5"});
  ASSERT_TRUE(daemon.ok());
  int fd = connect_to(daemon.port());
  ASSERT_GE(fd, 0);
  if (!GetParam().sent.empty()) {
    send_text(fd, GetParam().sent);
  }
  Received got = receive_for(fd, 10);
  close(fd);
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.bytes, "");
  EXPECT_GE(got.seconds, 0.4);
  EXPECT_LT(got.seconds, 5);
  EXPECT_EQ(daemon.requests(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Clients, FakeDaemonDrops, testing::ValuesIn(kIdleClients),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FakeDaemonLog, RequestTargetEscaped) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  int fd = connect_to(daemon.port());
  ASSERT_GE(fd, 0);
  send_text(fd, "GET /\x1b]0;PWNED\x07\x1b[2J\xc2\x9b\\x HTTP/1.1\r\n\r\n");
  Received got = receive_for(fd, 5);
  close(fd);
  EXPECT_EQ(got.bytes.rfind("HTTP/1.1 404 ", 0), 0u) << got.bytes;
  EXPECT_EQ(daemon.requests(),
            std::vector<std::string>{"request GET /\\x1b]0;PWNED\\x07\\x1b[2J\\xc2\\x9b\\x5cx"});
}

// The process's CPU time so far, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  // utime and stime are the 14th and 15th fields; the 3rd starts after ')'.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) {
      ticks += std::stoll(field);
    }
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

size_t open_descriptors(pid_t pid) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    ++count;
  }
  return count;
}

// With its descriptors used up by idle clients, the daemon waits for one to
// free instead of spinning on the connections it cannot accept, and answers
// a real probe once the idle clients are gone.
TEST(FakeDaemonDescriptors, AcceptBacksOffUntilOneFrees) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  const rlim_t limit = open_descriptors(daemon.pid()) + 8;
  rlimit lowered{limit, limit};
  ASSERT_EQ(prlimit(daemon.pid(), RLIMIT_NOFILE, &lowered, nullptr), 0) << std::strerror(errno);
  std::vector<int> idle;
  for (int i = 0; i < 24; ++i) {
    int fd = connect_to(daemon.port());
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double before = cpu_seconds(daemon.pid());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double spent = cpu_seconds(daemon.pid()) - before;
  EXPECT_LT(spent, 0.5) << "CPU seconds in 2 s with every descriptor in use";
  for (int fd : idle) {
    close(fd);
  }
  RunResult run = run_doctor({"--base-url", daemon.url(), "--timeout", "10"}, 60);
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// A hundred clients held open against a low descriptor limit while the
// connections they were answered on end: every thread ends with a
// descriptor to spare (the sanitizers' runtime opens a pipe to check a
// thread's state as it is freed), and the daemon stops cleanly.
TEST(FakeDaemonDescriptors, HeldClientsAtTheLimitEndCleanly) {
  FakeDaemon daemon;
  ASSERT_TRUE(daemon.ok());
  const rlim_t limit = open_descriptors(daemon.pid()) + 16;
  rlimit lowered{limit, limit};
  ASSERT_EQ(prlimit(daemon.pid(), RLIMIT_NOFILE, &lowered, nullptr), 0) << std::strerror(errno);
  std::vector<int> held;
  for (int i = 0; i < 100; ++i) {
    int fd = connect_to(daemon.port());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /status HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    held.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(daemon.stop(), 0);
  EXPECT_FALSE(daemon.requests().empty());
  for (int fd : held) {
    close(fd);
  }
}

// Seconds too many for the clock: no lifetime, and a pause that lasts until
// the daemon stops.
TEST(FakeDaemonSeconds, LifetimeTooLargeForTheClockIsNone) {
  FakeDaemon daemon("healthy", {"--lifetime", "1e10"});
  ASSERT_TRUE(daemon.ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RunResult run = run_doctor({"--base-url", daemon.url()});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(daemon.stop(), 0);
}

TEST(FakeDaemonSeconds, PauseTooLargeForTheClockLastsUntilTheDaemonStops) {
  FakeDaemon daemon("trickle", {"--pause", "1e10"});
  ASSERT_TRUE(daemon.ok());
  int fd = connect_to(daemon.port());
  ASSERT_GE(fd, 0);
  send_text(fd, "GET /status HTTP/1.1\r\n\r\n");
  Received got = receive_for(fd, 1.5);
  EXPECT_EQ(got.bytes, "HTTP/1.1");
  EXPECT_FALSE(got.closed);
  const auto start = Clock::now();
  EXPECT_EQ(daemon.stop(), 0);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5);
  close(fd);
}

}  // namespace
}  // namespace zun3::e2e
