#pragma once

#include <openssl/x509_vfy.h>

#include "probe/probe_facts.h"

namespace zun3 {

// The facts of the chain `ctx` holds as its peer presented it, once
// X509_verify_cert has run on it. Reads and changes nothing of the
// verification.
CertificateFacts presented_chain_facts(X509_STORE_CTX* ctx);

}  // namespace zun3
