#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>

#include "common/result.h"
#include "probe/socket_activity.h"

namespace zun3 {

// Runs the one transfer attached to `multi` (its easy handle `easy`) to its
// end and returns how the HTTP client ended it. The timeout, in seconds,
// bounds the connection attempt (TLS included) and then each wait for bytes
// from the daemon: any byte the kernel receives on the transfer's own
// socket, a header fragment or a TLS record alike, restarts it; bytes on the
// client's other kept connections do not. 1e9 seconds and more is no limit.
// Fails with "Timed out: no data for N seconds". Past `deadline`, when given,
// whatever the bytes, it fails with kDeadlineMessage.
Result<CURLcode> run_transfer(CURLM* multi, CURL* easy, SocketActivity& sockets, double timeout,
                              std::optional<std::chrono::steady_clock::time_point> deadline);

inline constexpr const char* kDeadlineMessage =
    "Deadline reached: the run's time ran out before the answer was complete";

}  // namespace zun3
