#pragma once

#include <openssl/x509_vfy.h>

#include "probe/probe_facts.h"

namespace zun3 {

// The facts of the chain `ctx` holds as its peer presented it, once
// X509_verify_cert has run on it, with the version and cipher of the
// handshake it is part of, when it is one. Reads and changes nothing of the
// verification; never throws.
CertificateFacts presented_chain_facts(X509_STORE_CTX* ctx);

}  // namespace zun3
