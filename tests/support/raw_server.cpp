#include "support/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

#include "http/connection_io.h"
#include "http/response.h"
#include "support/report_lines.h"

namespace zun3::e2e {
namespace {

constexpr int kRequestWaitMs = 10'000;
constexpr int kHoldLimitMs = 30'000;
constexpr int kCloseWaitMs = 1'000;

const RawReply kNotFound{
    {{0, fake::response_with_length(404, fake::kTextType, fake::kNotFoundBody)}}};

int milliseconds(double seconds) {
  return static_cast<int>(std::clamp(std::ceil(seconds * 1000), 0.0, 3'600'000.0));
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
  std::optional<fake::RequestLine> request = fake::read_request(fd, kRequestWaitMs);
  if (!request) {
    close(fd);
    return;
  }
  write_all(log_fd, "request " + request->method_and_target() + "\n");
  auto it = replies.find(request->path());
  const RawReply& reply = it == replies.end() ? kNotFound : it->second;

  bool client_there = true;
  for (const RawPiece& piece : reply.pieces) {
    if ((piece.pause > 0 && !fake::client_stays(fd, milliseconds(piece.pause))) ||
        !fake::send_all(fd, piece.bytes)) {
      client_there = false;
      break;
    }
  }
  if (client_there) {
    switch (reply.end) {
      case RawEnd::close:
        shutdown(fd, SHUT_WR);
        fake::client_stays(fd, kCloseWaitMs);
        break;
      case RawEnd::reset: {
        linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
      }
      case RawEnd::hold: fake::client_stays(fd, kHoldLimitMs); break;
    }
  }
  close(fd);
}

[[noreturn]] void serve(int listen_fd, int log_fd, const std::map<std::string, RawReply>& replies,
                        double lifetime) {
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
  for (;;) {
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) {
      continue;
    }
    if (fd < 0) {
      _exit(1);
    }
    serve_connection(fd, replies, log_fd);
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
    serve(listen_fd, log[1], replies, lifetime);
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
  return lines_of(log_);
}

}  // namespace zun3::e2e
