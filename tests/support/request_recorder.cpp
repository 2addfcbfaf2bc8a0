#include "support/request_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <gtest/gtest.h>

namespace zun3::e2e {
namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `fd` to be readable; false once `deadline` has passed.
bool wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    int left = milliseconds_until(deadline);
    if (left == 0) {
      return false;
    }
    pollfd entry{fd, POLLIN, 0};
    int ready = poll(&entry, 1, left);
    if (ready > 0) {
      return true;
    }
    if (ready < 0 && errno != EINTR) {
      return false;
    }
  }
}

}  // namespace

RequestRecorder::RequestRecorder(std::string response, int requests, double lifetime) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "request recorder: " << std::strerror(errno);
    if (listener >= 0) {
      close(listener);
    }
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ =
      std::thread(&RequestRecorder::serve, this, listener, std::move(response), requests, lifetime);
}

RequestRecorder::~RequestRecorder() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

const std::vector<std::string>& RequestRecorder::heads() {
  if (thread_.joinable()) {
    thread_.join();
  }
  return heads_;
}

void RequestRecorder::serve(int listener, std::string response, int requests, double lifetime) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(lifetime));
  while (static_cast<int>(heads_.size()) < requests && wait_readable(listener, deadline)) {
    int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      continue;
    }
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && wait_readable(connection, deadline)) {
      ssize_t n = read(connection, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      head.append(buffer, static_cast<size_t>(n));
    }
    size_t end = head.find("\r\n\r\n");
    heads_.push_back(end == std::string::npos ? head : head.substr(0, end + 2));
    ssize_t written = send(connection, response.data(), response.size(), MSG_NOSIGNAL);
    (void)written;
    close(connection);
  }
  close(listener);
}

}  // namespace zun3::e2e
