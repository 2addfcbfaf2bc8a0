#include "probe/transfer_loop.h"

#include <sys/select.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "common/seconds.h"
#include "probe/probe_messages.h"

namespace zun3 {
namespace {

using Clock = std::chrono::steady_clock;

// Whether bytes came on the socket of the current transfer since the last
// look. libcurl names the transfer's connection, except while the answer is
// to close it: then the transfer's socket is the one libcurl waits on.
bool transfer_bytes_arrived(CURLM* multi, CURL* easy, SocketActivity& sockets) {
  curl_socket_t active = CURL_SOCKET_BAD;
  curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &active);
  fd_set read_fds;
  fd_set write_fds;
  fd_set error_fds;
  FD_ZERO(&read_fds);
  FD_ZERO(&write_fds);
  FD_ZERO(&error_fds);
  int max_fd = -1;
  if (active == CURL_SOCKET_BAD) {
    curl_multi_fdset(multi, &read_fds, &write_fds, &error_fds, &max_fd);
  }
  return sockets.arrived([&](int fd) {
    if (active != CURL_SOCKET_BAD) {
      return fd == active;
    }
    return fd <= max_fd && fd < FD_SETSIZE && (FD_ISSET(fd, &read_fds) || FD_ISSET(fd, &write_fds));
  });
}

ProbeFailure timed_out(double timeout) {
  return {ProbeCause::timeout, "Timed out: no data for " + format_seconds(timeout) + " seconds"};
}

}  // namespace

long connect_bound_ms(double timeout, std::optional<Clock::time_point> deadline,
                      Clock::time_point now) {
  // libcurl's clock reads a millisecond or so apart from the loop's.
  constexpr long long kPastTheDeadline = 100;
  std::optional<long long> bound;
  if (std::optional<Clock::duration> limit = wait_bound<Clock::duration>(timeout)) {
    // 0 would be libcurl's default of minutes.
    bound = std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(*limit).count());
  }
  if (deadline) {
    long long left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
    long long past = std::max<long long>(left, 0) + kPastTheDeadline;
    // A timeout that ends no sooner than the deadline leaves the attempt to
    // the deadline, whose cut and message come first; only one that ends
    // before it bounds the attempt by itself.
    bound = bound && *bound < left ? *bound : past;
  }
  return bound && *bound <= std::numeric_limits<long>::max() ? static_cast<long>(*bound) : 0;
}

TransferEnd run_transfer(CURLM* multi, CURL* easy, SocketActivity& sockets, double timeout,
                         std::optional<Clock::time_point> deadline) {
  const std::optional<Clock::duration> bound = wait_bound<Clock::duration>(timeout);
  const bool limited = bound.has_value();
  const Clock::duration limit = bound.value_or(Clock::duration::zero());
  // What earlier probes left on pooled connections is not new.
  sockets.arrived([](int) { return false; });
  auto last_activity = Clock::now();
  bool connected = false;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      return {TransferEnd::Stop::fault, CURLE_OK, {ProbeCause::other, curl_multi_strerror(mc)}};
    }
    if (running == 0) {
      break;
    }
    auto now = Clock::now();
    if (transfer_bytes_arrived(multi, easy, sockets)) {
      last_activity = now;
    }
    if (!connected) {
      curl_off_t pretransfer = 0;
      curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      if (pretransfer > 0) {
        connected = true;
        last_activity = now;
      }
    }
    // libcurl gives up on an address that has had its share of the connect
    // bound, and tries the next, only when called: it is called often while
    // connecting.
    int wait_ms = connected ? 1000 : 50;
    if (deadline) {
      if (now >= *deadline) {
        return {TransferEnd::Stop::deadline, CURLE_OK, {ProbeCause::deadline, kDeadlineMessage}};
      }
      wait_ms = milliseconds_within(*deadline - now, wait_ms);
    }
    // Until connected, the HTTP client's connect bound is the timeout's: it
    // shares it among the name's addresses, so one that never answers does
    // not use it all.
    if (limited && connected) {
      auto idle = now - last_activity;
      if (idle >= limit) {
        return {TransferEnd::Stop::idle, CURLE_OK, timed_out(timeout)};
      }
      wait_ms = milliseconds_within(limit - idle, wait_ms);
    }
    curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }
  CURLcode result = CURLE_OK;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
      result = msg->data.result;
    }
  }
  // The HTTP client's connect bound ran out: the timeout's, or the
  // deadline's when it is past, which the caller tells apart.
  if (result == CURLE_OPERATION_TIMEDOUT && limited && !(deadline && Clock::now() >= *deadline)) {
    return {TransferEnd::Stop::idle, CURLE_OK, timed_out(timeout)};
  }
  return {TransferEnd::Stop::none, result, {}};
}

}  // namespace zun3
