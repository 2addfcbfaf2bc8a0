#pragma once

#include <array>
#include <string>
#include <string_view>

#include "checks/check.h"
#include "checks/summary.h"
#include "probe/fetch.h"

namespace zun3 {

// One pass of probes and checks against a daemon, as the doctor and its
// companion programs make it. The summary and the metrics text refer to the
// four results, so a Diagnosis is neither copied nor moved.
struct Diagnosis {
  std::string base_url;   // normalised: UTF-8, no trailing slash
  std::string shown_url;  // base_url as every output shows it: no password
  FetchResult status, health, contract, metrics;
  // What each probe saw besides its answer, for the companion programs.
  ProbeFacts status_facts, health_facts, contract_facts, metrics_facts;
  Documents documents;
  Summary summary;
  CheckList checks;

  // Each probe's endpoint and facts, in the order they ran.
  std::array<EndpointFacts, 4> probes() const {
    return {{{"/status", &status_facts},
             {"/health", &health_facts},
             {"/contract", &contract_facts},
             {"/metrics", &metrics_facts}}};
  }

  Diagnosis() = default;
  Diagnosis(const Diagnosis&) = delete;
  Diagnosis& operator=(const Diagnosis&) = delete;
};

// Probes the four endpoints through one session, one after the other, then
// appends the nine checks. May throw std::bad_alloc after the probes.
void diagnose(Diagnosis& diagnosis, std::string_view base_url, double timeout);

}  // namespace zun3
