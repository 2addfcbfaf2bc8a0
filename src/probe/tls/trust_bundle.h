#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "probe/tls/read_limit.h"

namespace zun3 {

// A bundle file of trusted certificates, kept as the DER of each beside the
// hash of its subject name; a BundleLookup decodes them only when a chain
// asks for that subject. The DER of all is held in one buffer of at most
// three quarters of the file's size, each certificate's place in it in a few
// words more. Once read, a bundle is never changed: many runs may share it.
// Decoding every certificate of a system bundle (about 150) is most of the
// CPU time of an https run, and a chain needs two or three of them;
// `bash bench/run.sh` shows the difference on its "one bundle" row.
class TrustBundle {
 public:
  // Indexes the PEM file at `path`. Of its blocks, those OpenSSL's loader
  // decodes (CERTIFICATE, X509 CERTIFICATE, TRUSTED CERTIFICATE, X509 CRL,
  // and private keys but encrypted ones, which it keeps as they are) have
  // their DER framing walked; the certificates are indexed by subject, the
  // CRLs and keys decoded and dropped, as having no part in a verdict. A
  // file that cannot be opened is an empty bundle; one that is not a regular
  // file (opened without blocking) fails, naming it. A failure, naming the
  // file, when the loader would refuse the whole file: text that is not PEM,
  // a decoded block with PEM headers (encryption's among them), a framing
  // that does not hold, a certificate without a subject where one belongs,
  // a CRL or key that does not decode. A failure too when `limit` (when
  // given) is reached before the file's end: the limit then says so.
  static Result<std::unique_ptr<TrustBundle>> read(const std::string& path,
                                                   ReadLimit* limit = nullptr);

  size_t size() const { return entries_.size(); }
  const std::string& path() const { return path_; }
  // "the trust bundle PATH", as a ReadLimit names it.
  const std::string& words() const { return words_; }

  // The certificate at `index` (below size()): its DER, the hash of its
  // subject (X509_NAME_hash_ex's; 0 when it could not be had), its place
  // among the file's blocks (from 1), and whether it is a TRUSTED
  // CERTIFICATE, whose DER carries trust settings.
  std::string_view der(size_t index) const;
  unsigned long subject_hash(size_t index) const { return entries_[index].subject_hash; }
  int block(size_t index) const { return entries_[index].block; }
  bool trusted_form(size_t index) const { return entries_[index].trusted_form; }

 private:
  struct Entry {
    size_t offset = 0;  // of its DER in ders_
    size_t length = 0;
    unsigned long subject_hash = 0;
    int block = 0;
    bool trusted_form = false;
  };

  std::string path_;
  std::string words_;
  std::string ders_;
  std::vector<Entry> entries_;
};

// One run's use of a bundle, which it may share with other runs: the
// certificates it decoded, and whether one of them failed to.
class BundleLookup {
 public:
  // Decoding stops once `limit` (when given, outliving the lookup) is
  // reached.
  explicit BundleLookup(std::shared_ptr<const TrustBundle> bundle, ReadLimit* limit = nullptr)
      : bundle_(std::move(bundle)), limit_(limit) {}

  // Adds to `store` every certificate of the bundle whose subject is `name`,
  // decoding each the first time it is asked for, a certificate the bundle
  // repeats once; returns the first of them, or null when the bundle holds
  // none, or when the limit is reached (the limit then says so). A TRUSTED
  // CERTIFICATE keeps its trust settings. A certificate that fails to
  // decode leaves the lookup broken(), as OpenSSL's loader would have
  // refused the file. May throw std::bad_alloc.
  X509* add_subject(X509_STORE* store, const X509_NAME* name);

  // Adds to `store` a lookup that, asked for a subject, adds the bundle's
  // certificates of that subject (add_subject). False when memory runs out.
  // This lookup must outlive the store.
  bool add_lookup(X509_STORE* store);

  // Why the bundle cannot be used, once a certificate a chain asked for has
  // failed to decode; empty while it can.
  std::string fault() const;
  bool broken() const { return broken_block_ != 0; }

  size_t decoded() const { return decoded_.size(); }
  const TrustBundle& bundle() const { return *bundle_; }

 private:
  struct Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
  };

  std::shared_ptr<const TrustBundle> bundle_;
  ReadLimit* limit_;
  std::unordered_map<size_t, std::unique_ptr<X509, Free>> decoded_;  // by the bundle's index
  int broken_block_ = 0;
};

}  // namespace zun3
