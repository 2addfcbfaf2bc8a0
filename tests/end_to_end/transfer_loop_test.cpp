// The per-wait timeout of a transfer, as the doctor's runs show it: only
// bytes on the transfer's own connection restart it. How trickled bytes of
// an answer restart it is probe_session_test's.
#include <string>

#include <gtest/gtest.h>

#include "support/daemon_answers.h"
#include "support/probe_answers.h"
#include "support/process.h"
#include "support/raw_server.h"
#include "support/report_lines.h"

namespace zun3::e2e {
namespace {

// A probe redirected to a second server, which answers and keeps its
// connection, then sends a byte on it every 0.3 s for 15 s. The next probes go
// to the first server, which stays silent: bytes on the idle pooled
// connection are no answer to them.
TEST(IdleClock, BytesOnAnIdlePooledConnectionDoNotRestartIt) {
  KeptReply trickling{{{0, answer_with_length(kHealthyStatusBody)}}, KeptEnd::keep};
  for (int i = 0; i < 50; ++i) {
    trickling.pieces.push_back({0.3, "x"});
  }
  RawServer second(KeepAlive{}, {{"/status", trickling}});
  ASSERT_TRUE(second.ok());
  RawReply silent{{}, RawEnd::hold};
  RawServer first({{"/status",
                    {{{0, "HTTP/1.1 302 Found\r\nLocation: " + second.url() +
                              "/status\r\nContent-Length: 0\r\nConnection: "
                              "close\r\n\r\n"}}}},
                   {"/health", silent},
                   {"/contract", silent},
                   {"/metrics", silent}});
  ASSERT_TRUE(first.ok());

  RunResult run = run_doctor({"--base-url", first.url(), "--timeout", "1"}, 60);

  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  const std::string timed_out = "Timed out: no data for 1 seconds";
  expect_report_lines(
      run, endpoint_check_lines(
               {{"/health", timed_out}, {"/contract", timed_out}, {"/metrics", timed_out}}));
  // Three waits of a second each, far from the 15 s of trickling.
  EXPECT_LT(run.seconds, 10) << run.out;
  EXPECT_EQ(first.requests(), request_lines_for(kEndpoints));
  EXPECT_EQ(second.requests(), request_lines_for({"/status"}));
}

}  // namespace
}  // namespace zun3::e2e
