#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "probe/tls/read_limit.h"

namespace zun3 {

// A bundle file of trusted certificates, kept as the DER of each beside the
// hash of its subject name, and decoded only when a chain asks for that
// subject. The DER of all is held in one buffer of at most three quarters of
// the file's size, each certificate's place in it in a few words more.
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
  // given) is reached before the file's end: the limit then says so. The
  // limit bounds the decoding of add_subject() too, and must outlive the
  // bundle.
  static Result<std::unique_ptr<TrustBundle>> read(const std::string& path,
                                                   ReadLimit* limit = nullptr);

  // Adds to `store` every certificate of the bundle whose subject is `name`,
  // decoding each the first time it is asked for; returns the first of them,
  // or null when the bundle holds none, or when the limit read() was given is
  // reached (the limit then says so). A TRUSTED CERTIFICATE keeps its trust
  // settings. A certificate that fails to decode leaves the bundle broken(),
  // as OpenSSL's loader would have refused the file. May throw
  // std::bad_alloc.
  X509* add_subject(X509_STORE* store, const X509_NAME* name);

  // Adds to `store` a lookup that, asked for a subject, adds the bundle's
  // certificates of that subject (add_subject). False when memory runs out.
  // The bundle must outlive the store.
  bool add_lookup(X509_STORE* store);

  // Why the bundle cannot be used, once a certificate a chain asked for has
  // failed to decode; empty while it can.
  std::string fault() const;
  bool broken() const { return broken_block_ != 0; }

  size_t size() const { return entries_.size(); }
  size_t decoded() const;

 private:
  struct Free {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
    void operator()(X509* certificate) const { X509_free(certificate); }
  };

  struct Entry {
    size_t offset = 0;  // of its DER in ders_
    size_t length = 0;
    unsigned long subject_hash = 0;       // X509_NAME_hash_ex's, 0 when it could not be had
    int block = 0;                        // its place among the file's blocks, from 1
    bool trusted_form = false;            // TRUSTED CERTIFICATE: the DER carries trust settings
    std::unique_ptr<X509, Free> decoded;  // once asked for
  };

  std::string_view der(const Entry& entry) const;

  std::string path_;
  std::string words_;  // "the trust bundle PATH"
  ReadLimit* limit_ = nullptr;
  std::string ders_;
  std::vector<Entry> entries_;
  int broken_block_ = 0;
};

}  // namespace zun3
