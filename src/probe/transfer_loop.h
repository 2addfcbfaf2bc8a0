#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

#include "probe/socket_activity.h"

namespace zun3 {

// How run_transfer left a transfer: ended by the HTTP client, or stopped
// before it could end it.
struct TransferEnd {
  enum class Stop {
    none,      // the HTTP client ended it, with `result`
    idle,      // the timeout ran out
    deadline,  // the deadline passed
    fault,     // the HTTP client's multi interface failed
  };
  Stop stop = Stop::none;
  CURLcode result = CURLE_OK;
  std::string message;  // why it was stopped, when it was
};

// Runs the one transfer attached to `multi` (its easy handle `easy`) to its
// end and returns how the HTTP client ended it. The timeout, in seconds,
// bounds the connection attempt (TLS included) and then each wait for bytes
// from the daemon: any byte the kernel receives on the transfer's own
// socket, a header fragment or a TLS record alike, restarts it; bytes on the
// client's other kept connections do not. kUnlimitedSeconds and more is no limit.
// Stops with "Timed out: no data for N seconds". Past `deadline`, when given,
// whatever the bytes, it stops with kDeadlineMessage.
TransferEnd run_transfer(CURLM* multi, CURL* easy, SocketActivity& sockets, double timeout,
                         std::optional<std::chrono::steady_clock::time_point> deadline);

inline constexpr const char* kDeadlineMessage =
    "Deadline reached: the run's time ran out before the answer was complete";

}  // namespace zun3
