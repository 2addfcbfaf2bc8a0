#pragma once

#include <openssl/x509_vfy.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "probe/tls/read_limit.h"
#include "probe/tls/trust_bundle.h"

namespace zun3 {

// The certificates trusted, read whole once, outside any run, and never
// changed after: any number of runs, in any threads, may share one through
// a std::shared_ptr<const TrustIndex>, each building its own store from it
// (TrustStore) without reading a file. What it holds is what a TrustStore
// reads for itself: the system's trust (OpenSSL's default bundle, its
// default certificate directories and one further directory) or one bundle
// of its own. A directory's certificates are those of its "<subject
// hash>.N" files, kept as DER by hash; an entry that is not a regular file
// is passed over. Its owner rebuilds it once changed() says its files did.
class TrustIndex {
 public:
  // Reads the trust: with `own_bundle`, that file alone; else the bundle
  // SSL_CERT_FILE names (OpenSSL's default one without it), the directories
  // SSL_CERT_DIR names (OpenSSL's default one without it) and `directory`
  // (null: none). A bundle OpenSSL's loader refuses makes no failure here:
  // the index keeps the refusal, and every verification of a run using it
  // fails with it, as a run's own reading would. May throw std::bad_alloc.
  static std::shared_ptr<const TrustIndex> build(std::optional<std::string> own_bundle,
                                                 const char* directory = nullptr);

  // Whether a file or directory the index was read from has changed since:
  // its size, modification time or inode differs, or it appeared or went.
  // A few stat calls, one for each.
  bool changed() const;

  // The bundle; null when it cannot be used (refusal() says why).
  const std::shared_ptr<const TrustBundle>& bundle() const { return bundle_; }
  const std::string& refusal() const { return refusal_; }
  bool own_bundle() const { return own_bundle_; }
  // As HashedDirectories::passed_over says it, for the first entry passed
  // over; empty when none was.
  const std::string& passed_over() const { return passed_over_; }
  // How many certificates the directories gave.
  size_t directory_certificates() const;

  // Adds to `store` a lookup asking the directories' certificates for a
  // subject, decoding them into the store. False when memory runs out. The
  // index must outlive the store.
  bool add_directories_lookup(X509_STORE* store) const;

  // Adds to `store` the certificates of the directories' files of `name`'s
  // hash, directory by directory, until one gives a certificate of that
  // subject; returns it (the store's reference), or null.
  X509* add_subject(X509_STORE* store, const X509_NAME* name) const;

  // The bundle file a run trusts: `own_bundle`, else SSL_CERT_FILE's, else
  // OpenSSL's default one.
  static std::string bundle_path(const std::optional<std::string>& own_bundle);
  // The directories a run searches beside the bundle, in order: SSL_CERT_DIR's
  // (split at ':') or OpenSSL's default one, then `directory` when given.
  static std::vector<std::string> directory_paths(const char* directory);

 private:
  TrustIndex() = default;

  // What a stat of a path said.
  struct Stamp {
    std::string path;
    bool present = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stamp_of(const std::string& path);

  void read_directory(const std::string& path);

  // One directory: for each subject hash, its files in suffix order, each
  // the DER (with trust settings) of the certificates in it.
  using Directory = std::unordered_map<unsigned long, std::vector<std::vector<std::string>>>;

  bool own_bundle_ = false;
  std::shared_ptr<const TrustBundle> bundle_;
  std::string refusal_;
  std::vector<Directory> directories_;
  std::string passed_over_;
  std::vector<Stamp> stamps_;
};

}  // namespace zun3
