#pragma once

#include <openssl/bio.h>

#include <memory>
#include <string>

#include "common/result.h"

namespace zun3 {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPointer = std::unique_ptr<BIO, BioFree>;

// Opens a file of trusted certificates to be read, without blocking: a FIFO
// or a device (a hung network mount's among them) would block in open() or
// in the first read. Null when it cannot be opened, which OpenSSL's loader
// reads as a file holding nothing; a failure when it is not a regular file.
Result<BioPointer> open_trust_file(const std::string& path);

}  // namespace zun3
