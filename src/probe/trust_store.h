#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "probe/probe_facts.h"
#include "probe/trust_bundle.h"

namespace zun3 {

// The certificates one run trusts, as other OpenSSL programs would: those in
// OpenSSL's default certificate directories (SSL_CERT_DIR names them), in
// one further directory, and in OpenSSL's default bundle file (SSL_CERT_FILE
// names it). A directory gives up its certificates one file at a time, found
// by subject hash; the bundle is read only when a chain cannot be verified
// from the directories, at most once, and of its certificates only those a
// chain could use are decoded (see TrustBundle). Given a bundle of its own,
// a store trusts that file alone, read the same way: no directory is searched
// and no other bundle read.
class TrustStore {
 public:
  explicit TrustStore(std::optional<std::string> own_bundle = std::nullopt)
      : own_bundle_(std::move(own_bundle)) {}
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Makes `ctx` verify its peer against this store. The first call builds
  // the store, with `directory` (null: none) beside the default locations
  // and with the verification flags `ctx` carries. False when memory runs
  // out.
  bool install(SSL_CTX* ctx, const char* directory);

  // The chains verified since the last call, whatever their verdicts: the
  // first one's facts and how many there were. The call leaves none behind.
  struct Presented {
    std::optional<CertificateFacts> first;
    int chains = 0;
  };
  Presented take_presented() { return std::exchange(presented_, {}); }

 private:
  static int verify(X509_STORE_CTX* ctx, void* self);
  bool directories_suffice(X509_STORE_CTX* ctx);
  void open_bundle();
  void load_whole_bundle();

  std::optional<std::string> own_bundle_;
  X509_STORE* store_ = nullptr;
  bool bundle_opened_ = false;
  std::unique_ptr<TrustBundle> bundle_;  // null until opened, or when loaded whole
  Presented presented_;
};

}  // namespace zun3
