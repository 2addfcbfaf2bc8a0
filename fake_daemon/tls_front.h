#pragma once

#include <memory>
#include <string>

#include "common/result.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace zun3::fake {

// The https side of the fake daemon: a certificate chain and its key, loaded
// once and presented to every client as given (an expired, untrusted or
// misnamed certificate included), and the relay that puts one TLS client in
// front of a plain connection the scenario is served on.
class TlsFront {
 public:
  // `chain_file` holds PEM certificates, the daemon's own first, then the
  // chain it presents; `key_file` the PEM private key of the first.
  static Result<TlsFront> load(const std::string& chain_file, const std::string& key_file);

  // Completes the handshake with the client on `client_fd`, then carries
  // bytes both ways between it and `plain_fd` until the client leaves, the
  // plain side closes, or either socket is shut down. When the plain side has
  // sent its last byte the client gets a close_notify. Closes neither socket;
  // shuts `plain_fd` down before returning.
  void relay(int client_fd, int plain_fd) const;

 private:
  explicit TlsFront(std::shared_ptr<SSL_CTX> context) : context_(std::move(context)) {}

  std::shared_ptr<SSL_CTX> context_;
};

}  // namespace zun3::fake
