#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "checks/answer_checks.h"
#include "checks/check.h"
#include "checks/summary.h"
#include "probe/endpoints.h"
#include "probe/probe.h"
#include "probe/probe_facts.h"

namespace zun3 {

// One run against a daemon, as the doctor and its companion programs make
// it and each renders it: what the probes found and what the checks made of
// it. The summary refers to the probes' answers, so a Diagnosis is neither
// copied nor moved.
struct Diagnosis {
  std::chrono::system_clock::time_point started_at;
  std::chrono::duration<double> took{0};  // the probes and the checks
  std::string base_url;                   // normalised: UTF-8, no trailing slash
  std::string shown_url;                  // base_url as every output shows it: no password
  // One a row of kEndpointTable, in its order, the order they ran.
  std::array<Probe, kEndpointCount> probes;
  BuildInfo build_info;  // of /metrics, read once: views into its kept body
  Documents documents;
  Summary summary;
  CheckList checks;
  // The certificate the daemon presented, over https.
  std::optional<CertificateFacts> certificate;
  // The seconds the whole run was given, when it was bounded.
  std::optional<double> deadline;

  // When the run started and ended, in Unix seconds.
  double started_unix() const;
  double finished_unix() const;

  const Probe& probe(EndpointId id) const { return probes[endpoint_index(id)]; }

  Diagnosis() = default;
  Diagnosis(const Diagnosis&) = delete;
  Diagnosis& operator=(const Diagnosis&) = delete;
};

// Whether a probe of the run reached the daemon at all: one had an answer,
// or got as far as a TCP connection, whatever came after (a failed TLS
// handshake included).
bool daemon_reached(const Diagnosis& run);

// The first probe the run's deadline cut, or null when it cut none.
const Probe* cut_by_deadline(const Diagnosis& run);

}  // namespace zun3
