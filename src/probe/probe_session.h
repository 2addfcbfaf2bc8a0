#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "probe/probe_facts.h"

namespace zun3 {

class TrustIndex;

// One GET as the probes make it.
struct HttpRequest {
  std::string url;   // absolute, with an http or https scheme
  std::string host;  // url's host, as the HTTP client reads it
  // Redirects of an https request may lead to https only.
  bool https = false;
  // Seconds allowed for the connection attempt and for each wait for bytes
  // from the daemon; 1e9 and more means no limit. Positive.
  double timeout = 5;
  // Where the bytes of a 2xx body go as they arrive; without it the answer
  // keeps the body whole. May throw std::bad_alloc, which fails the probe.
  std::function<void(std::string_view)> body_sink;
};

// A final answer from 200 to 299 that arrived whole.
struct HttpAnswer {
  int status = 0;
  std::string body;  // the bytes as they came; empty when they went to a body sink
};

// The transfer context of one run. The probes go through it one after the
// other and share what it keeps between them: the connections the daemon
// lets stay open, the TLS sessions and the trust store, which is loaded at
// most once.
class ProbeSession {
 public:
  // Past `deadline`, when given, no transfer goes on: the one running fails,
  // and so does every later one, at once. `own_bundle`, when given, names
  // the one PEM file the session trusts, in place of the system's
  // certificates (see TrustStore). `trust_index`, when given, is what the
  // session trusts in place of both, shared with other sessions: it then
  // reads no trust file (see build_trust_index).
  explicit ProbeSession(
      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
      std::optional<std::string> own_bundle = std::nullopt,
      std::shared_ptr<const TrustIndex> trust_index = nullptr);
  ~ProbeSession();
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  // Makes the request; anything but a complete 2xx answer is a failure with
  // a one-line message, and leaves no half-read connection behind.
  Result<HttpAnswer> get(const HttpRequest& request);

  // What the last `get` saw besides its answer, failed or not: its timings
  // and the certificate its connection's daemon presented.
  const ProbeFacts& facts() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zun3
