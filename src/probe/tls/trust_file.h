#pragma once

#include <openssl/bio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"
#include "probe/tls/read_limit.h"

namespace zun3 {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioPointer = std::unique_ptr<BIO, BioFree>;

// A trust file open for reading: the BIO to read it through (null when it
// could not be opened) and its size in bytes when it was opened.
struct TrustFile {
  BioPointer bio;
  std::int64_t size = 0;
};

// Opens a file of trusted certificates to be read, without blocking: a FIFO
// or a device (a hung network mount's among them) would block in open() or
// in the first read. A null BIO when it cannot be opened, which OpenSSL's
// loader reads as a file holding nothing; a failure when it is not a
// regular file. With a `limit`, a read through the BIO once the limit is
// reached fails, and the limit records `what` (the file in words) as the
// file it stopped.
Result<TrustFile> open_trust_file(const std::string& path, ReadLimit* limit = nullptr,
                                  std::string what = {});

}  // namespace zun3
