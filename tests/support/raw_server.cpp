#include "support/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "support/report_lines.h"

namespace zun3::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxRequestHead = 64 * 1024;
constexpr int kRequestWaitMs = 10'000;
constexpr int kHoldLimitMs = 30'000;
constexpr int kCloseWaitMs = 1'000;

// Logged for each accepted connection, beside the request lines.
const std::string kConnectionLine = "connection";

const RawReply kNotFound{
    {{0, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}}};

int milliseconds(double seconds) {
  return static_cast<int>(std::clamp(std::ceil(seconds * 1000), 0.0, 3'600'000.0));
}

int left_ms(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

// Waits `ms` while dropping whatever the client sends. False as soon as the
// client has gone.
bool client_stays(int fd, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  char buffer[4096];
  for (;;) {
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    int ready = poll(&entry, 1, left_ms(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return ready == 0;
    }
    if ((entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      return false;
    }
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EINTR)) {
      return false;
    }
  }
}

// The request line, once the whole request head is in; nothing when the
// client leaves or dawdles first.
std::optional<std::string> read_request_line(int fd) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kRequestWaitMs);
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd entry{fd, POLLIN, 0};
    int ready = poll(&entry, 1, left_ms(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0 || head.size() > kMaxRequestHead) {
      return std::nullopt;
    }
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return std::nullopt;
    }
    head.append(buffer, static_cast<size_t>(n));
  }
  return head.substr(0, head.find("\r\n"));
}

bool send_all(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    at += static_cast<size_t>(n);
  }
  return true;
}

void write_all(int fd, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    at += static_cast<size_t>(n);
  }
}

void serve_connection(int fd, const std::map<std::string, RawReply>& replies, int log_fd) {
  std::optional<std::string> line = read_request_line(fd);
  if (!line) {
    close(fd);
    return;
  }
  // "GET /status?x HTTP/1.1": the target ends at the second space, the path
  // at the query.
  size_t first = line->find(' ');
  size_t second = first == std::string::npos ? first : line->find(' ', first + 1);
  write_all(log_fd, "request " + line->substr(0, second) + "\n");
  std::string path;
  if (first != std::string::npos) {
    path = line->substr(first + 1, second == std::string::npos ? second : second - first - 1);
    path = path.substr(0, path.find('?'));
  }
  auto it = replies.find(path);
  const RawReply& reply = it == replies.end() ? kNotFound : it->second;

  bool client_there = true;
  for (const RawPiece& piece : reply.pieces) {
    if ((piece.pause > 0 && !client_stays(fd, milliseconds(piece.pause))) ||
        !send_all(fd, piece.bytes)) {
      client_there = false;
      break;
    }
  }
  if (client_there) {
    switch (reply.end) {
      case RawEnd::close:
        shutdown(fd, SHUT_WR);
        client_stays(fd, kCloseWaitMs);
        break;
      case RawEnd::reset: {
        linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
      }
      case RawEnd::hold: client_stays(fd, kHoldLimitMs); break;
    }
  }
  close(fd);
}

// The child's set-up before it serves: it dies with the test and exits by
// itself after `lifetime` seconds.
void prepare_child(int listen_fd, int log_fd, double lifetime) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Keep no other descriptor of the test process open, such as a pipe
  // another child writes to.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != listen_fd && fd != log_fd) {
      close(fd);
    }
  }
  signal(SIGTERM, SIG_DFL);
  signal(SIGALRM, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  alarm(static_cast<unsigned>(std::ceil(lifetime)));
}

// The next connection, noted in the log; exits the child when accepting fails.
int accept_connection(int listen_fd, int log_fd) {
  for (;;) {
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) {
      continue;
    }
    if (fd < 0) {
      _exit(1);
    }
    write_all(log_fd, kConnectionLine + "\n");
    return fd;
  }
}

[[noreturn]] void serve(int listen_fd, int log_fd, const std::map<std::string, RawReply>& replies,
                        double lifetime) {
  prepare_child(listen_fd, log_fd, lifetime);
  for (;;) {
    serve_connection(accept_connection(listen_fd, log_fd), replies, log_fd);
  }
}

const KeptReply kKeptNotFound{{{0, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}};

// "/status" of "GET /status?x HTTP/1.1", after writing its "request GET
// /status?x" line to the log.
std::string log_request(int log_fd, const std::string& line) {
  size_t first = line.find(' ');
  size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  write_all(log_fd, "request " + line.substr(0, second) + "\n");
  if (first == std::string::npos) {
    return {};
  }
  std::string target =
      line.substr(first + 1, second == std::string::npos ? second : second - first - 1);
  return target.substr(0, target.find('?'));
}

void serve_kept_connection(int fd, const std::map<std::string, KeptReply>& replies, int log_fd) {
  while (std::optional<std::string> line = read_request_line(fd)) {
    auto it = replies.find(log_request(log_fd, *line));
    const KeptReply& reply = it == replies.end() ? kKeptNotFound : it->second;
    bool client_there = true;
    for (const RawPiece& piece : reply.pieces) {
      if ((piece.pause > 0 && !client_stays(fd, milliseconds(piece.pause))) ||
          !send_all(fd, piece.bytes)) {
        client_there = false;
        break;
      }
    }
    if (!client_there) {
      break;
    }
    if (reply.end == KeptEnd::close) {
      shutdown(fd, SHUT_WR);
      client_stays(fd, kCloseWaitMs);
      break;
    }
    if (reply.end == KeptEnd::close_on_next) {
      if (std::optional<std::string> next = read_request_line(fd)) {
        log_request(log_fd, *next);
      }
      break;
    }
  }
  close(fd);
}

[[noreturn]] void serve_kept(int listen_fd, int log_fd,
                             const std::map<std::string, KeptReply>& replies, double lifetime) {
  prepare_child(listen_fd, log_fd, lifetime);
  for (;;) {
    serve_kept_connection(accept_connection(listen_fd, log_fd), replies, log_fd);
  }
}

// A listening socket on 127.0.0.1 and its port, or -1.
int open_listener(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

RawServer::RawServer(std::map<std::string, RawReply> replies, double lifetime) {
  start([&](int listen_fd, int log_fd) { serve(listen_fd, log_fd, replies, lifetime); });
}

RawServer::RawServer(KeepAlive, std::map<std::string, KeptReply> replies, double lifetime) {
  start([&](int listen_fd, int log_fd) { serve_kept(listen_fd, log_fd, replies, lifetime); });
}

template <typename Serve>
void RawServer::start(Serve serve_in_child) {
  int port = 0;
  int listen_fd = open_listener(port);
  int log[2];
  if (listen_fd < 0 || pipe2(log, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "raw server: " << std::strerror(errno);
    if (listen_fd >= 0) {
      close(listen_fd);
    }
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(log[0]);
    serve_in_child(listen_fd, log[1]);
    _exit(0);
  }
  close(listen_fd);
  close(log[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(log[0]);
    return;
  }
  pid_ = pid;
  log_fd_ = log[0];
  port_ = port;
  url_ = "http://127.0.0.1:" + std::to_string(port);
}

RawServer::~RawServer() {
  stop();
}

void RawServer::stop() {
  if (pid_ < 0) {
    return;
  }
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(log_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    log_.append(buffer, static_cast<size_t>(n));
  }
  close(log_fd_);
  log_fd_ = -1;
}

std::vector<std::string> RawServer::requests() {
  stop();
  std::vector<std::string> lines = lines_of(log_);
  std::erase(lines, kConnectionLine);
  return lines;
}

int RawServer::connections() {
  stop();
  std::vector<std::string> lines = lines_of(log_);
  return static_cast<int>(std::count(lines.begin(), lines.end(), kConnectionLine));
}

}  // namespace zun3::e2e
