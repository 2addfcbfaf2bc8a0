#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

#include "probe/probe_failure.h"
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
  // Why it was stopped, when it was: timeout, deadline or other.
  ProbeFailure failure;
};

// Runs the one transfer attached to `multi` (its easy handle `easy`) to its
// end and returns how the HTTP client ended it. The timeout, in seconds,
// bounds the connection attempt as a whole, the name lookup, the walk over
// the name's addresses and the TLS handshake included: the HTTP client's own
// bound on it, which the caller sets to connect_bound_ms. Once connected it
// bounds each wait for bytes from the daemon: any byte the kernel receives on
// the transfer's own socket, a header fragment or a TLS record alike,
// restarts it; bytes on the client's other kept connections do not. kUnlimitedSeconds
// and more is no limit. Stops with "Timed out: no data for N
// seconds". Past `deadline`, when given, whatever the bytes, it stops with
// kDeadlineMessage.
TransferEnd run_transfer(CURLM* multi, CURL* easy, SocketActivity& sockets, double timeout,
                         std::optional<std::chrono::steady_clock::time_point> deadline);

// The HTTP client's bound on a connection attempt made `now`, in
// milliseconds: the timeout, or just past what is left of the deadline when
// that is less, so that the deadline's cut and message stand. 0 (the
// client's default) when there is neither.
long connect_bound_ms(double timeout, std::optional<std::chrono::steady_clock::time_point> deadline,
                      std::chrono::steady_clock::time_point now);

inline constexpr const char* kDeadlineMessage =
    "Deadline reached: the run's time ran out before the answer was complete";

}  // namespace zun3
