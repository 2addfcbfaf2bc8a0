#pragma once

#include "probe/probe_facts.h"

namespace zun3 {

// The verdict of an X509_V_* verification error code.
VerifyResult verify_result_of(long x509_error);

}  // namespace zun3
