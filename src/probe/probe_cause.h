#pragma once

#include "probe/probe_facts.h"
#include "probe/probe_messages.h"

namespace zun3 {

// The cause of a probe whose transfer the HTTP client ended with an error
// (`failure.result` is not CURLE_OK). A redirect whose target could not be
// reached keeps the cause of that: a refused connection is `connect`.
ProbeCause transfer_cause(const TransferFailure& failure);

// Whether a probe that read a status line with code `last_status` (0: none)
// was refused by it, whatever ended the transfer after it: a 4xx or 5xx
// answer that then breaks off, stalls or is cut short is still refused.
bool refused_by_status(int last_status);

}  // namespace zun3
