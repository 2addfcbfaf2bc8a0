#pragma once

#include "common/result.h"

#include <optional>
#include <string>

#include "listen_address.h"
#include "scenarios.h"
#include "tls_front.h"

namespace zun3::fake {

struct ServerSettings {
  double lifetime = 600;          // seconds; 0 means no limit
  double pause = 0.1;             // seconds between trickled pieces
  double request_timeout = 30;    // seconds to read a request head in
  const TlsFront* tls = nullptr;  // https when set
};

// Binds, prints the "listening on" line, and answers every connection from
// `responses` on its own thread until SIGTERM, SIGINT or the end of the
// lifetime. Over https each connection has a second thread, the TLS relay,
// in front of the one that serves it. Returns an error message, or nothing after a clean stop.
Result<void> run_server(const ListenAddress& address, const ResponseTable& responses,
                        const ServerSettings& settings);

}  // namespace zun3::fake
