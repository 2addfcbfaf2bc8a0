#pragma once

// Asio's headers need <utility> first with g++ 12 in C++20.
#include <utility>

#include <boost/asio/ssl/context.hpp>

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/result.h"
#include "exporter/web_config.h"

namespace zun3 {

// The largest certificate, key or client CA file the server reads.
inline constexpr std::size_t kTlsFileBytes = 1 << 20;

// The server's TLS, an OpenSSL context made from the web configuration's
// tls_server_config:
//   client_auth_type   NoClientCert asks for no certificate;
//                      RequestClientCert asks for one and takes any or none;
//                      RequireAnyClientCert takes any, never none;
//                      VerifyClientCertIfGiven checks one given against
//                      client_ca_file; RequireAndVerifyClientCert needs one
//                      that checks
//   min/max_version    the protocol versions; below TLS 1.2 OpenSSL's
//                      security level 0, without which it refuses them
// http/1.1 is chosen when the client offers protocols by ALPN. The files are
// read with read_regular_file, a key with a passphrase refused rather than
// asked for. Each new connection takes the context in force; when a second
// has passed since they were last looked at, the files are looked at again,
// and a certificate, key or CA file replaced (another size, time of change
// or file) makes a new context for the connections after it. A replacement
// that does not load keeps the context in force and is told once through
// `warn`, until the files change again.
class ServerTls {
 public:
  using Clock = std::chrono::steady_clock;
  using Warn = std::function<void(std::string_view)>;

  // The first context, or the first thing wrong with the files, naming it.
  static Result<std::unique_ptr<ServerTls>> load(const TlsServerConfig& config, Warn warn);

  // The context for a connection accepted at `now`.
  std::shared_ptr<boost::asio::ssl::context> for_new_connection(
      Clock::time_point now = Clock::now());

  // How many contexts have been made, the first included.
  unsigned generation() const;

  // What identifies a file's version: device, inode, size, time of change.
  using Stamp = std::array<long long, 5>;

 private:
  ServerTls(TlsServerConfig config, Warn warn)
      : config_(std::move(config)), warn_(std::move(warn)) {}

  std::array<Stamp, 3> stamps() const;

  const TlsServerConfig config_;
  const Warn warn_;
  mutable std::mutex mutex_;
  std::shared_ptr<boost::asio::ssl::context> context_;
  std::array<Stamp, 3> loaded_{};   // the files' stamps when context_ was made
  std::array<Stamp, 3> refused_{};  // those of the last replacement that failed
  Clock::time_point looked_{};
  unsigned generation_ = 0;
};

// A context made from `config`, or the first thing wrong with its files.
Result<std::shared_ptr<boost::asio::ssl::context>> make_server_context(
    const TlsServerConfig& config);

}  // namespace zun3
