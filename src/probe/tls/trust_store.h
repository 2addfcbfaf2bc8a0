#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "probe/probe_facts.h"
#include "probe/tls/hashed_directories.h"
#include "probe/tls/read_limit.h"
#include "probe/tls/trust_bundle.h"
#include "probe/tls/trust_index.h"

namespace zun3 {

// The certificates one run trusts, as other OpenSSL programs would: those in
// OpenSSL's default bundle file (SSL_CERT_FILE names it), in its default
// certificate directories (SSL_CERT_DIR names them) and in one further
// directory. The bundle is read once, on the first TLS connection, and of
// its certificates only those of a subject a chain asks for are decoded (see
// TrustBundle); a directory gives up its certificates one file at a time,
// found by subject hash, for a subject the bundle does not hold. Given a
// bundle of its own, a store trusts that file alone, read the same way: no
// directory is searched and no other bundle read. The files are read within
// the bound the probe under way sets (bound_reading): a bundle whose reading
// it stops is read again, from its start, by the next probe's connection.
// Given an index, shared with other runs, a store reads no file: it trusts
// what the index holds, as it was when the store was made.
class TrustStore {
 public:
  explicit TrustStore(std::optional<std::string> own_bundle = std::nullopt,
                      std::shared_ptr<const TrustIndex> index = nullptr)
      : own_bundle_(std::move(own_bundle)), index_(std::move(index)), directories_(&limit_) {}
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Makes `ctx` verify its peer against this store; the chains it verifies
  // are recorded as the daemon's when `daemons`. The first call reads the
  // bundle and builds the store, with `directory` (null: none) beside the
  // default locations and with the verification flags `ctx` carries. False
  // when memory runs out, or, on this call and every later one, when the
  // bundle cannot be used (bundle_fault() says why).
  bool install(SSL_CTX* ctx, const char* directory, bool daemons);

  // Why the bundle cannot be used, naming it; empty while it can. Every
  // verification fails once it cannot.
  std::string bundle_fault() const;

  // From now on, the bundle and the directories' files are read only until
  // `deadline` or `wait_ends`, whichever comes first (absent: no bound).
  // Forgets what an earlier bound stopped.
  void bound_reading(std::optional<ReadLimit::Clock::time_point> deadline,
                     std::optional<ReadLimit::Clock::time_point> wait_ends) {
    limit_ = ReadLimit(deadline, wait_ends);
  }

  // Whether the current bound stopped the reading of a file, and which;
  // install() fails, and so does every verification, once it has.
  const ReadLimit& reading() const { return limit_; }

  // The first file of a certificate directory passed over as not a regular
  // file, in words naming it; empty when none was.
  const std::string& passed_over() const {
    return index_ ? index_->passed_over() : directories_.passed_over();
  }

  // The chains verified since the last call, whatever their verdicts: the
  // facts of the first recorded as the daemon's and its leaf, how many there
  // were in all, and whether the last was the daemon's. The call leaves none
  // behind.
  struct LeafFree {
    void operator()(X509* leaf) const { X509_free(leaf); }
  };
  struct Presented {
    std::optional<CertificateFacts> daemons;
    std::unique_ptr<X509, LeafFree> daemons_leaf;
    int chains = 0;
    bool last_was_daemons = false;
  };
  Presented take_presented() { return std::exchange(presented_, {}); }

 private:
  static int verify(X509_STORE_CTX* ctx, void* self);
  bool read_bundle();
  X509_STORE* new_store(X509_STORE* configured, const char* directory);

  std::optional<std::string> own_bundle_;
  std::shared_ptr<const TrustIndex> index_;
  X509_STORE* store_ = nullptr;
  bool bundle_read_ = false;
  ReadLimit limit_;
  HashedDirectories directories_;
  std::unique_ptr<BundleLookup> bundle_;  // null until read, or when it cannot be used
  std::string refused_;                   // why the bundle could not be read
  // Whether the connection whose TLS context was installed last, the one
  // shaking hands, is the daemon's: a run makes one connection at a time.
  bool recording_ = false;
  Presented presented_;
};

}  // namespace zun3
