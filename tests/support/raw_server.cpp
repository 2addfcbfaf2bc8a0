/*
 * Serves scripted, possibly broken HTTP replies from a forked child, so that tests can see how a
 * client copes. The parent opens the listener, forks and keeps only the read end of a log pipe;
 * the child loops over connections, looks up each request's path and plays the pieces and ending
 * found there. Each connection and request becomes a line in the pipe. The parent reads them only
 * in stop(), which is why requests() and connections() both end the server first.
 */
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
#include "support/loopback.h"
#include "support/report_lines.h"

namespace zun3::e2e {
namespace {

constexpr int kRequestWaitMs = 10'000;
constexpr int kHoldLimitMs = 30'000;
constexpr int kCloseWaitMs = 1'000;

// Logged for each accepted connection, beside the request lines.
const std::string kConnectionLine = "connection";

const RawReply kNotFound{
    {{0, fake::response_with_length(404, fake::kTextType, fake::kNotFoundBody)}}};

int milliseconds(double seconds) {
  // Rounding up keeps a short pause from vanishing: 0.0004 seconds becomes 1 ms, not 0. The clamp,
  // one hour at most, also keeps the cast within int.
  return static_cast<int>(std::clamp(std::ceil(seconds * 1000), 0.0, 3'600'000.0));
}

// write() may take only part of the text, so the rest is retried; any error but EINTR drops it
// silently.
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

// The next request's path, after writing its "request METHOD TARGET" line to
// the log; nothing when the client leaves or sends no request in time.
std::optional<std::string> next_request(int fd, int log_fd) {
  std::optional<fake::RequestLine> request = fake::read_request(fd, kRequestWaitMs);
  if (!request) {
    return std::nullopt;
  }
  write_all(log_fd, "request " + request->method_and_target() + "\n");
  return request->path();
}

// Sends each piece after its pause; false once the client has gone.
bool send_pieces(int fd, const std::vector<RawPiece>& pieces) {
  for (const RawPiece& piece : pieces) {
    if ((piece.pause > 0 && !fake::client_stays(fd, milliseconds(piece.pause))) ||
        !fake::send_all(fd, piece.bytes)) {
      return false;
    }
  }
  return true;
}

// Shutting down only the sending side gives the client its FIN right after the reply, then up to a
// second to leave. The descriptor stays open for the caller to close.
void close_in_order(int fd) {
  shutdown(fd, SHUT_WR);
  fake::client_stays(fd, kCloseWaitMs);
}

void serve_connection(int fd, const std::map<std::string, RawReply>& replies, int log_fd) {
  std::optional<std::string> path = next_request(fd, log_fd);
  if (!path) {
    close(fd);
    return;
  }
  auto it = replies.find(*path);
  const RawReply& reply = it == replies.end() ? kNotFound : it->second;
  // When the client left in mid-script the ending is skipped and the socket is just closed.
  if (send_pieces(fd, reply.pieces)) {
    switch (reply.end) {
      case RawEnd::close: close_in_order(fd); break;
      case RawEnd::reset: {
        // Lingering on with a time of zero makes the close() below send RST, so it has to be set
        // before it.
        linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
      }
      case RawEnd::hold: fake::client_stays(fd, kHoldLimitMs); break;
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
  // Handlers and the signal mask are inherited over fork(). A handled, ignored or blocked SIGTERM
  // could leave stop() waiting, and the same for SIGALRM would defeat the lifetime.
  signal(SIGTERM, SIG_DFL);
  signal(SIGALRM, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // alarm() counts whole seconds and 0 would set no alarm, so 0.5 is rounded up to 1.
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
      // _exit() skips the exit handlers and the buffered output copied from the test process.
      _exit(1);
    }
    // Written before any request is read, so a connection that sends nothing still counts.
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

// Copies from kNotFound, which must therefore be defined earlier in this file. The ending defaults
// to keep, so an unknown path does not cost the client its connection.
const KeptReply kKeptNotFound{kNotFound.pieces};

void serve_kept_connection(int fd, const std::map<std::string, KeptReply>& replies, int log_fd) {
  // The loop also ends when the client leaves or sends no request within kRequestWaitMs.
  while (std::optional<std::string> path = next_request(fd, log_fd)) {
    auto it = replies.find(*path);
    const KeptReply& reply = it == replies.end() ? kKeptNotFound : it->second;
    if (!send_pieces(fd, reply.pieces)) {
      break;
    }
    if (reply.end == KeptEnd::close) {
      close_in_order(fd);
      break;
    }
    if (reply.end == KeptEnd::close_on_next) {
      // This request gets no answer but is still logged, so requests() lists it.
      next_request(fd, log_fd);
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

}  // namespace

RawServer::RawServer(std::map<std::string, RawReply> replies, double lifetime) {
  // Capturing by reference works because the child has its own copy of this frame after fork() and
  // serve() never returns from it.
  start([&](int listen_fd, int log_fd) { serve(listen_fd, log_fd, replies, lifetime); });
}

RawServer::RawServer(KeepAlive, std::map<std::string, KeptReply> replies, double lifetime) {
  start([&](int listen_fd, int log_fd) { serve_kept(listen_fd, log_fd, replies, lifetime); });
}

template <typename Serve>
void RawServer::start(Serve serve_in_child) {
  int port = 0;
  int listen_fd = loopback_listener(port);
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
  // If the parent kept the listener, the kernel would go on completing connections to the port
  // after the child's exit.
  close(listen_fd);
  // With this write end open, the read loop in stop() would never see the end of the log.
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
  // The child is reaped before the log is read: by then its lines are in the pipe and its write
  // end is closed, so read() runs to end of file instead of blocking.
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
  // Request lines start with "request ", so none of them can equal the connection line and be
  // removed with it.
  std::erase(lines, kConnectionLine);
  return lines;
}

int RawServer::connections() {
  stop();
  std::vector<std::string> lines = lines_of(log_);
  return static_cast<int>(std::count(lines.begin(), lines.end(), kConnectionLine));
}

}  // namespace zun3::e2e
