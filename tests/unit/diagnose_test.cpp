// Cases:
//   the run's deadline: none, one too far for the clock to reach (1e10 s,
//     +infinity, the largest double) and zero, against a loopback port that
//     refuses connections. Only a deadline the clock reaches cuts a probe; one
//     beyond it bounds nothing, as no deadline does.
#include "run/diagnose.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <string>

namespace zun3 {
namespace {

// A loopback port bound and not listening: a connection to it is refused at
// once, so a probe fails without waiting.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot bind a loopback port";
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct DeadlineCase {
  const char* name;
  std::optional<double> deadline;
  bool cuts;  // every probe
};

const DeadlineCase kDeadlines[] = {
    {"NoDeadline", std::nullopt, false},
    {"TooFarForTheClock", 1e10, false},
    {"Infinite", std::numeric_limits<double>::infinity(), false},
    {"LargestDouble", std::numeric_limits<double>::max(), false},
    {"Zero", 0, true},
};

class RunDeadline : public testing::TestWithParam<DeadlineCase> {};

TEST_P(RunDeadline, CutsTheProbesOnlyWhenTheClockReachesIt) {
  RefusingPort port;
  Diagnosis d;
  diagnose(d, port.url(), 5, GetParam().deadline);
  EXPECT_EQ(d.deadline, GetParam().deadline);
  for (const Probe& probe : d.probes) {
    SCOPED_TRACE(probe.endpoint);
    EXPECT_EQ(probe.facts.cut_by_deadline, GetParam().cuts);
    ASSERT_TRUE(probe.result.error);
    EXPECT_EQ(probe.result.error->starts_with("Deadline reached"), GetParam().cuts)
        << *probe.result.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Deadlines, RunDeadline, testing::ValuesIn(kDeadlines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
