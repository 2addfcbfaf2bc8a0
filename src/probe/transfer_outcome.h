#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>

#include "probe/exchange.h"
#include "probe/probe_facts.h"
#include "probe/probe_failure.h"
#include "probe/probe_session.h"
#include "probe/tls/trust_store.h"
#include "probe/transfer_loop.h"

namespace zun3 {

// A transfer the session has run to its end, its handle still attached, as
// what it came to is read from it.
struct FinishedTransfer {
  CURL* easy = nullptr;
  const HttpRequest& request;
  TransferEnd end;  // how run_transfer left it
  long code = 0;    // the final status code the HTTP client read, 0 when none
  const Exchange& exchange;
  const TrustStore& trust;
  // The first address the address guard refused, as the failure it is when
  // the HTTP client is left with no other.
  const std::optional<ProbeFailure>& refused_address;
  const char* client_text = "";  // the HTTP client's error buffer, empty when it wrote none
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Why the transfer failed; nothing when it brought a complete answer from
// 200 to 299. The first of these that holds decides: a trust file whose
// reading was cut (deadline or timeout, naming the file); a stop of the
// transfer loop, which is deadline once the deadline has passed and
// http_status after a refused status line; the HTTP client's connection
// bound cut by the deadline; what the exchange's callbacks refused; a
// complete answer outside 200-299; an address the guard refused; the HTTP
// client's error (transfer_cause); a header block cut off.
std::optional<ProbeFailure> transfer_failure(const FinishedTransfer& transfer);

// What the transfer saw besides its answer: its timings, whether it
// connected, the last status code read and the certificate the daemon
// presented, from the chains `presented` verified during it. `handshake` is
// the certificate of the last handshake with the daemon that verified a
// chain, which a reused connection or a resumed session presents again
// without one; it is updated here. The cause is left to the caller.
ProbeFacts transfer_facts(const FinishedTransfer& transfer, TrustStore::Presented presented,
                          std::optional<CertificateFacts>& handshake);

}  // namespace zun3
