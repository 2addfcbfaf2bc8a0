#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "probe/address_guard.h"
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
  // from the daemon; kUnlimitedSeconds and more means no limit. Positive.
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

// The user name and password a session sends with each request, as HTTP
// basic authentication, in place of any its URL carries.
struct Credentials {
  std::string username;
  std::string password;
};

// What a session holds to for all its requests.
struct SessionSettings {
  // Past it no transfer goes on: the one running fails, and so does every
  // later one, at once.
  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
  // The one PEM file the session trusts, in place of the system's
  // certificates (see TrustStore).
  std::optional<std::string> own_bundle = std::nullopt;
  // When given, what the session trusts in place of both the system's
  // certificates and `own_bundle`, shared with other sessions: it then reads
  // no trust file (see build_trust_index).
  std::shared_ptr<const TrustIndex> trust_index = nullptr;
  // Sent to the daemon's own host only, never after a redirect elsewhere.
  std::optional<Credentials> credentials = std::nullopt;
  // When given, no connection goes to an address it refuses: the HTTP client
  // moves on to the name's next address, and a probe left with none fails
  // as `connect`, naming the refused address.
  AddressGuard address_guard = nullptr;
  // Whether the proxies named in the environment (http_proxy, ...) are used.
  bool use_environment_proxies = true;
};

// The transfer context of one run. The probes go through it one after the
// other and share what it keeps between them: the connections the daemon
// lets stay open, the TLS sessions and the trust store, which is loaded at
// most once.
class ProbeSession {
 public:
  explicit ProbeSession(SessionSettings settings = {});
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
