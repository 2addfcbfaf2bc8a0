#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace zun3 {

// A bundle file of trusted certificates, kept as the DER of each beside its
// subject name, and decoded only when a chain asks for that subject.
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
  // a CRL or key that does not decode.
  static Result<std::unique_ptr<TrustBundle>> read(const std::string& path);

  // Adds to `store` every certificate of the bundle whose subject is `name`,
  // decoding each the first time it is asked for; returns the first of them,
  // or null when the bundle holds none. A TRUSTED CERTIFICATE keeps its
  // trust settings. A certificate that fails to decode leaves the bundle
  // broken(), as OpenSSL's loader would have refused the file. Never throws.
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
    std::string der;
    int block = 0;              // its place among the file's blocks, from 1
    bool trusted_form = false;  // TRUSTED CERTIFICATE: the DER carries trust settings
    std::unique_ptr<X509_NAME, Free> subject;
    std::unique_ptr<X509, Free> decoded;  // once asked for
  };

  std::string path_;
  std::vector<Entry> entries_;
  int broken_block_ = 0;
};

}  // namespace zun3
