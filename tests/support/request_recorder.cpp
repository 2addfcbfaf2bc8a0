#include "support/request_recorder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "http/connection_io.h"
#include "support/loopback.h"

namespace zun3::e2e {
namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped because poll() takes a negative timeout as "wait forever". Less than one millisecond
  // truncates to 0 and counts as expired.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `fd` to be readable; false once `deadline` has passed.
bool wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    // Computed afresh each round, so a wait interrupted by a signal does not extend the deadline.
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
  int port = 0;
  int listener = loopback_listener(port);
  if (listener < 0) {
    // port_ stays 0 and no thread starts, which is how ok() reports the failure.
    return;
  }
  port_ = port;
  thread_ =
      std::thread(&RequestRecorder::serve, this, listener, std::move(response), requests, lifetime);
}

RequestRecorder::~RequestRecorder() {
  if (thread_.joinable()) {
    // Can block until the requested count is served or the lifetime runs out.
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
      // A failed accept adds no head, so it does not use up one of the requests.
      continue;
    }
    // An empty head stands for one the client never finished.
    heads_.push_back(
        fake::read_request_head(connection, milliseconds_until(deadline)).value_or(""));
    fake::send_all(connection, response);
    close(connection);
  }
  close(listener);
}

}  // namespace zun3::e2e
