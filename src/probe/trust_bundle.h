#pragma once

#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zun3 {

// Where a DER certificate keeps its subject name: a slice of `der`, a whole
// DER Name, found by stepping over the fields before it without decoding
// anything. Nothing when the bytes do not begin as a certificate does.
std::optional<std::string_view> certificate_subject(std::string_view der);

// A bundle file of trusted certificates, kept as the DER of each with its
// subject name decoded, and the rest left undecoded until a chain needs it.
// Decoding every certificate of a system bundle (about 150) is most of the
// CPU time of an https run, and a chain needs two or three of them;
// `bash bench/run.sh` shows the difference on its "one bundle" row.
class TrustBundle {
 public:
  // Reads the PEM file at `path`: its CERTIFICATE, X509 CERTIFICATE and
  // TRUSTED CERTIFICATE blocks; other blocks are skipped, as OpenSSL's loader
  // skips them. Nothing when the file cannot be read, a block is not PEM or
  // a certificate does not begin as one, or the file holds a CRL: OpenSSL's
  // own loader must then read it whole.
  static std::unique_ptr<TrustBundle> read(const char* path);

  // Adds to `store` every certificate of the bundle that a chain for `leaf`
  // and the certificates sent with it (`untrusted`, may be null) could use:
  // those whose subject is the subject or issuer of one of them, then in
  // turn those named as the issuers of the certificates added. These are all
  // the names OpenSSL looks the store up by while it builds the chain, so the
  // verdict is the one the whole bundle would give. A certificate is decoded
  // and added once; one that fails to decode is left out.
  void add_for_chain(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted);

  size_t size() const { return entries_.size(); }
  size_t added() const;

 private:
  struct Free {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
    void operator()(X509* certificate) const { X509_free(certificate); }
  };

  struct Entry {
    std::string der;
    bool trusted_form = false;  // TRUSTED CERTIFICATE: the DER carries trust settings
    std::unique_ptr<X509_NAME, Free> subject;
    bool added = false;
    std::unique_ptr<X509, Free> decoded;  // once added; null if it failed to decode
  };

  std::vector<Entry> entries_;
};

}  // namespace zun3
