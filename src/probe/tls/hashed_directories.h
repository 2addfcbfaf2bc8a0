#pragma once

#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

#include "probe/tls/read_limit.h"

namespace zun3 {

// Certificate directories searched as OpenSSL's hashed-directory lookup
// searches them: asked for a subject, each directory in turn gives up the
// certificates of its files "<subject hash>.0", ".1"... while such a file
// exists. Each file is opened without blocking and read only when it is a
// regular file: a FIFO or a device of that name is passed over, and the
// first one so passed over is remembered. Given a limit, the files are read
// within it: once it is reached, no file is read any further.
class HashedDirectories {
 public:
  explicit HashedDirectories(ReadLimit* limit = nullptr) : limit_(limit) {}

  // `paths` as SSL_CERT_DIR lists them, separated by ':'; empty ones are
  // left out.
  void add(const std::string& paths);

  // Adds to `store` a lookup asking these directories. False when memory
  // runs out. The directories must outlive the store.
  bool add_lookup(X509_STORE* store);

  // "the certificate directory's entry PATH is not a regular file: passed
  // over" once one was; empty before.
  const std::string& passed_over() const { return passed_over_; }

  // Adds to `store` the certificates of the files of `name`'s hash and
  // returns one of that subject, or null (its reference is the store's).
  X509* add_subject(X509_STORE* store, const X509_NAME* name);

 private:
  ReadLimit* limit_;
  std::vector<std::string> directories_;
  std::string passed_over_;
};

}  // namespace zun3
