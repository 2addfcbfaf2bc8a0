// Cases, each against an HttpServer in-process on 127.0.0.1:0 with a handler
// that answers 200 and records what the server refused itself:
//   heads past the bound: a request line that does not end within it 414, one
//     that does with headers past it 431, each closing the connection
//   bodies: a Content-Length above 0 or a chunked body 413 and closed, a
//     Content-Length of 0 taken
//   passwords: nothing handed on without a user and password that verify;
//     the same pair again on new connections and on a kept one runs no
//     second bcrypt, a wrong one a bcrypt each time
//   the most connections: one past them is closed at once and told, and
//     once one closes another is taken
//   the header timeout: a head arriving a byte at a time is dropped at the
//     timeout, counted from the connection's acceptance, while others are
//     answered; a kept connection waits its idle timeout, then the header
//     timeout from its next request's first byte
#include "exporter/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <crypt.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "exporter/password_check.h"

namespace zun3 {
namespace {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

class RecordingHandler : public RequestHandler {
 public:
  void handle(ServerRequest request, Respond respond) override {
    ++handled;
    ServerResponse response(http::status::ok, 11);
    response.body() = "ok " + std::string(request.target()) + "\n";
    respond(std::move(response));
  }
  ServerResponse unreadable(UnreadableRequest why) override {
    std::lock_guard lock(mutex);
    refused.push_back(why);
    unsigned status = why == UnreadableRequest::head_too_large    ? 431
                      : why == UnreadableRequest::target_too_long ? 414
                      : why == UnreadableRequest::body_too_large  ? 413
                      : why == UnreadableRequest::unauthorized    ? 401
                                                                  : 400;
    ServerResponse response(static_cast<http::status>(status), 11);
    response.body() = "refused\n";
    return response;
  }
  void too_many_connections() override { ++closed_at_once; }

  std::vector<UnreadableRequest> refusals() {
    std::lock_guard lock(mutex);
    return refused;
  }

  std::atomic<int> handled{0};
  std::atomic<int> closed_at_once{0};

 private:
  std::mutex mutex;
  std::vector<UnreadableRequest> refused;
};

// A server on two I/O threads for the test's life.
class Server {
 public:
  explicit Server(ServerLimits limits = {}, ServerDoor door = {})
      : server_(io_, handler_, limits, door) {
    Result<void> listening = server_.listen({"127.0.0.1", 0});
    EXPECT_TRUE(listening) << listening.error();
    std::string address = server_.local_address();
    port_ = std::atoi(address.c_str() + address.rfind(':') + 1);
    server_.start();
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this] { io_.run(); });
    }
  }
  ~Server() {
    io_.stop();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  int port() const { return port_; }
  RecordingHandler& handler() { return handler_; }

 private:
  boost::asio::io_context io_;
  RecordingHandler handler_;
  HttpServer server_;
  int port_ = 0;
  std::vector<std::thread> threads_;
};

// A client connection to the server.
class Client {
 public:
  explicit Client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // False once the server has closed the connection.
  bool send_text(const std::string& text) {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // What arrives within `seconds`, up to the end of one answer whose
  // Content-Length has come, or to the connection's end.
  std::string answer(double seconds = 5) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline && !whole(got)) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 20) <= 0) {
        continue;
      }
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // Whether the server closes the connection within `seconds`.
  bool closed_within(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!closed_ && Clock::now() < deadline) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, 20) > 0) {
        char buffer[4096];
        closed_ = recv(fd_, buffer, sizeof buffer, 0) <= 0;
      }
    }
    return closed_;
  }

 private:
  static bool whole(const std::string& got) {
    size_t end = got.find("\r\n\r\n");
    size_t length = got.find("Content-Length: ");
    return end != std::string::npos && length != std::string::npos && length < end &&
           got.size() >= end + 4 + std::stoul(got.substr(length + 16));
  }

  int fd_ = -1;
  bool closed_ = false;
};

std::string get(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

struct HeadCase {
  const char* name;
  std::string request;
  std::string status_line;
  UnreadableRequest why;
};

const HeadCase kHeadCases[] = {
    {"LongRequestLine", get("/" + std::string(9000, 'a')), "HTTP/1.1 414 ",
     UnreadableRequest::target_too_long},
    {"LongRequestLineInPieces", "GET /" + std::string(9000, 'a'), "HTTP/1.1 414 ",
     UnreadableRequest::target_too_long},
    {"LongHeaders", get("/metrics", "X-Filler: " + std::string(9000, 'a') + "\r\n"),
     "HTTP/1.1 431 ", UnreadableRequest::head_too_large},
    {"ManyHeaders",
     get("/metrics",
         [] {
           std::string many;
           for (int i = 0; i < 1000; ++i) {
             many += "X-" + std::to_string(i) + ": v\r\n";
           }
           return many;
         }()),
     "HTTP/1.1 431 ", UnreadableRequest::head_too_large},
    {"ContentLength", "POST /-/reload HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nx=1",
     "HTTP/1.1 413 ", UnreadableRequest::body_too_large},
    {"HugeContentLength",
     "POST /-/reload HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n", "HTTP/1.1 413 ",
     UnreadableRequest::body_too_large},
    {"Chunked",
     "POST /-/reload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
     "chunked\r\n\r\n3\r\nx=1\r\n0\r\n\r\n",
     "HTTP/1.1 413 ", UnreadableRequest::body_too_large},
    {"NotHttp", "HELLO\r\n\r\n", "HTTP/1.1 400 ", UnreadableRequest::malformed},
};

class HttpServerHead : public testing::TestWithParam<HeadCase> {};

TEST_P(HttpServerHead, RefusedAndClosed) {
  Server server;
  Client client(server.port());
  client.send_text(GetParam().request);
  std::string answer = client.answer();
  EXPECT_TRUE(answer.starts_with(GetParam().status_line)) << answer.substr(0, 200);
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer.substr(0, 200);
  EXPECT_TRUE(client.closed_within(5));
  EXPECT_EQ(server.handler().refusals(), std::vector<UnreadableRequest>{GetParam().why});
  EXPECT_EQ(server.handler().handled, 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, HttpServerHead, testing::ValuesIn(kHeadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpServer, AnEmptyBodyIsTaken) {
  Server server;
  Client client(server.port());
  client.send_text("POST /-/reload HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  EXPECT_TRUE(client.answer().starts_with("HTTP/1.1 200 "));
  EXPECT_EQ(server.handler().handled, 1);
}

// A bcrypt hash of `password` at the cheapest cost.
std::string bcrypt(const std::string& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  EXPECT_NE(crypt_gensalt_rn("$2b$", 5, nullptr, 0, setting, sizeof setting), nullptr);
  crypt_data data{};
  return crypt_r(password.c_str(), setting, &data);
}

TEST(HttpServer, AVerifiedPairCostsNoSecondBcrypt) {
  PasswordCheck passwords({{"prometheus", bcrypt("pw")}});
  Server server({}, {.passwords = &passwords});
  const std::string right = "Authorization: Basic cHJvbWV0aGV1czpwdw==\r\n";  // prometheus:pw
  const std::string wrong = "Authorization: Basic cHJvbWV0aGV1czpwVw==\r\n";  // prometheus:pW

  {
    Client client(server.port());
    client.send_text(get("/metrics"));
    EXPECT_TRUE(client.answer().starts_with("HTTP/1.1 401 "));
  }
  // No credentials at all: nothing to check.
  EXPECT_EQ(passwords.bcrypt_checks(), 0u);
  for (int i = 0; i < 5; ++i) {
    Client client(server.port());
    client.send_text(get("/metrics", right));
    EXPECT_TRUE(client.answer().starts_with("HTTP/1.1 200 "));
  }
  {
    Client kept(server.port());
    for (int i = 0; i < 5; ++i) {
      kept.send_text(get("/metrics", right));
      EXPECT_TRUE(kept.answer().starts_with("HTTP/1.1 200 "));
    }
  }
  EXPECT_EQ(passwords.bcrypt_checks(), 1u);
  EXPECT_EQ(server.handler().handled, 10);
  for (int i = 0; i < 3; ++i) {
    Client client(server.port());
    client.send_text(get("/metrics", wrong));
    EXPECT_TRUE(client.answer().starts_with("HTTP/1.1 401 "));
  }
  EXPECT_EQ(passwords.bcrypt_checks(), 4u);
  EXPECT_EQ(server.handler().handled, 10);
}

TEST(HttpServer, OnePastTheMostConnectionsIsClosedAtOnce) {
  ServerLimits limits;
  limits.max_connections = 2;
  Server server(limits);
  auto first = std::make_unique<Client>(server.port());
  Client second(server.port());
  first->send_text(get("/a", "Connection: keep-alive\r\n"));
  EXPECT_TRUE(first->answer().starts_with("HTTP/1.1 200 "));
  Client third(server.port());
  EXPECT_TRUE(third.closed_within(5));
  EXPECT_EQ(server.handler().closed_at_once, 1);
  // The two open still answered.
  second.send_text(get("/b"));
  EXPECT_TRUE(second.answer().starts_with("HTTP/1.1 200 "));
  first.reset();
  // Room again once one has gone.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  bool answered = false;
  while (!answered && Clock::now() < deadline) {
    Client fourth(server.port());
    fourth.send_text(get("/c"));
    answered = fourth.answer(1).starts_with("HTTP/1.1 200 ");
  }
  EXPECT_TRUE(answered);
}

TEST(HttpServer, AHeadAByteAtATimeIsDroppedAtTheHeaderTimeout) {
  ServerLimits limits;
  limits.header_timeout = std::chrono::milliseconds(500);
  Server server(limits);
  Client slow(server.port());
  const std::string request = get("/metrics");
  const auto started = Clock::now();
  bool sent_whole = true;
  for (size_t i = 0; i < request.size() - 1 && sent_whole; ++i) {
    sent_whole = slow.send_text(request.substr(i, 1));
    if (i % 5 == 0) {
      // Meanwhile another client is answered.
      Client other(server.port());
      other.send_text(request);
      EXPECT_TRUE(other.answer().starts_with("HTTP/1.1 200 "));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Clock::now() - started > std::chrono::seconds(3)) {
      break;
    }
  }
  EXPECT_TRUE(slow.closed_within(5));
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(500));
  EXPECT_EQ(slow.answer(0.1), "");
}

TEST(HttpServer, AKeptConnectionWaitsItsIdleTimeoutThenTheHeaderTimeout) {
  ServerLimits limits;
  limits.header_timeout = std::chrono::milliseconds(300);
  limits.idle_timeout = std::chrono::seconds(2);
  Server server(limits);
  Client kept(server.port());
  kept.send_text(get("/a"));
  EXPECT_TRUE(kept.answer().starts_with("HTTP/1.1 200 "));
  // Idle past the header timeout, within the idle one: still open.
  EXPECT_FALSE(kept.closed_within(0.8));
  kept.send_text("GET /b HTTP/1.1\r\n");
  // The rest of the head never comes: dropped at the header timeout.
  EXPECT_TRUE(kept.closed_within(1.5));
  EXPECT_EQ(server.handler().handled, 1);
}

}  // namespace
}  // namespace zun3
