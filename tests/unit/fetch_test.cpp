// Cases, one GET each through a run's session to a loopback listener that
// answers once:
//   fetch_json: a JSON answer kept as its document; trailing slashes of the
//     base URL gone from the request; a body that is not JSON, and a status
//     outside 2xx, failing with no status, body or document kept
//   fetch_text: only the lines the filter keeps make the body
//   a timeout that is not positive, and a base URL with a query: failed at
//     once, nothing sent
#include "probe/fetch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "support/loopback.h"

namespace zun3 {
namespace {

using e2e::LoopbackListener;

// Accepts one connection on `listener` (waiting up to 5 s), reads the
// request's header block and sends `answer`, then closes.
class OneAnswer {
 public:
  OneAnswer(const LoopbackListener& listener, std::string answer)
      : thread_([this, fd = listener.fd(), answer = std::move(answer)] { serve(fd, answer); }) {}
  ~OneAnswer() { thread_.join(); }
  OneAnswer(const OneAnswer&) = delete;
  OneAnswer& operator=(const OneAnswer&) = delete;

  // The request line the client sent; call once the fetch has returned.
  std::string request_line() {
    thread_.join();
    thread_ = std::thread([] {});
    return request_line_;
  }

 private:
  void serve(int listener, const std::string& answer) {
    pollfd wait{listener, POLLIN, 0};
    if (poll(&wait, 1, 5000) != 1) {
      return;
    }
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      return;
    }
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{fd, POLLIN, 0};
      ssize_t n = poll(&readable, 1, 5000) == 1 ? read(fd, buffer, sizeof buffer) : -1;
      if (n <= 0) {
        break;
      }
      request.append(buffer, static_cast<size_t>(n));
    }
    request_line_ = request.substr(0, request.find("\r\n"));
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(fd);
  }

  std::string request_line_;
  std::thread thread_;
};

std::string answer(const std::string& status_line, const std::string& body) {
  return status_line +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

bool nothing_sent(const LoopbackListener& listener) {
  pollfd pending{listener.fd(), POLLIN, 0};
  return poll(&pending, 1, 0) == 0;
}

TEST(FetchJson, KeepsTheAnswerAsItsDocument) {
  LoopbackListener listener;
  OneAnswer server(listener, answer("HTTP/1.1 200 OK", R"({"status": "ok"})"));
  ProbeSession session;

  FetchResult r = fetch_json(session, listener.url() + "///", "/health", 5);

  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.status, 200);
  ASSERT_TRUE(r.json.has_value());
  ASSERT_NE(r.json->find("status"), nullptr);
  EXPECT_EQ(r.json->find("status")->text, "ok");
  EXPECT_EQ(server.request_line(), "GET /health HTTP/1.1");
}

struct FailedCase {
  const char* name;
  std::string answer;
  std::string error;
};

const FailedCase kFailedCases[] = {
    {"BodyNotJson", answer("HTTP/1.1 200 OK", "<html>ok</html>"),
     "Expecting value: line 1 column 1 (char 0)"},
    {"StatusOutside2xx", answer("HTTP/1.1 404 Not Found", R"({"status": "ok"})"),
     "HTTP Error 404: Not Found"},
};

void PrintTo(const FailedCase& c, std::ostream* os) {
  *os << c.name;
}

class FetchJsonFailed : public testing::TestWithParam<FailedCase> {};

TEST_P(FetchJsonFailed, KeepsNothingButTheMessage) {
  LoopbackListener listener;
  OneAnswer server(listener, GetParam().answer);
  ProbeSession session;

  FetchResult r = fetch_json(session, listener.url(), "/status", 5);

  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error->starts_with(GetParam().error)) << *r.error;
  EXPECT_EQ(r.status, std::nullopt);
  EXPECT_EQ(r.body, "");
  EXPECT_FALSE(r.json.has_value());
}

INSTANTIATE_TEST_SUITE_P(Answers, FetchJsonFailed, testing::ValuesIn(kFailedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FetchText, BodyIsTheLinesTheFilterKeeps) {
  LoopbackListener listener;
  OneAnswer server(listener, answer("HTTP/1.1 200 OK",
                                    "# HELP zun3_build_info The build.\n"
                                    "zun3_up 1\n"
                                    "zun3_build_info{daemon_version=\"1.4.2\"} 1\n"
                                    "zun3_requests_total 12\n"));
  ProbeSession session;
  MetricLineFilter lines("zun3_build_info", {"daemon_version"});

  FetchResult r = fetch_text(session, listener.url(), "/metrics", 5, lines);

  ASSERT_TRUE(r.ok()) << *r.error;
  EXPECT_EQ(r.status, 200);
  // The kept lines move into the body: held once, not copied.
  EXPECT_EQ(r.body, "zun3_build_info{daemon_version=\"1.4.2\"}\n");
  EXPECT_EQ(lines.kept(), "");
  EXPECT_EQ(r.body.find("zun3_requests_total"), std::string::npos) << r.body;
  EXPECT_EQ(server.request_line(), "GET /metrics HTTP/1.1");
}

struct RefusedCase {
  const char* name;
  std::string path_after_url;
  double timeout;
  std::string error;
};

const RefusedCase kRefusedCases[] = {
    {"ZeroTimeout", "", 0, "Invalid timeout "},
    {"NegativeTimeout", "", -1, "Invalid timeout "},
    {"QueryInTheBaseUrl", "/?key=abc", 5, "The base URL has a query ('?')"},
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class FetchRefusedAtOnce : public testing::TestWithParam<RefusedCase> {};

TEST_P(FetchRefusedAtOnce, NothingIsSent) {
  LoopbackListener listener;
  ProbeSession session;

  FetchResult r = fetch_json(session, listener.url() + GetParam().path_after_url, "/status",
                             GetParam().timeout);

  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error->starts_with(GetParam().error)) << *r.error;
  EXPECT_TRUE(nothing_sent(listener));
}

INSTANTIATE_TEST_SUITE_P(Requests, FetchRefusedAtOnce, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zun3
