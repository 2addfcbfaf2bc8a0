#pragma once

#include <string_view>

#include "probe/fetch_result.h"
#include "probe/probe_facts.h"

namespace zun3 {

// One probe of a run: its endpoint, its answer as the checks read it, and
// what it saw besides.
struct Probe {
  std::string_view endpoint;  // e.g. "/status"
  FetchResult result;
  ProbeFacts facts;
};

}  // namespace zun3
