#pragma once

#include "probe/probe_facts.h"
#include "probe/probe_messages.h"

namespace zun3 {

// The cause of a probe whose transfer the HTTP client ended with an error
// (`failure.result` is not CURLE_OK). A redirect whose target could not be
// reached keeps the cause of that: a refused connection is `connect`.
ProbeCause transfer_cause(const TransferFailure& failure);

}  // namespace zun3
