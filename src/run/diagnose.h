#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/diagnosis.h"
#include "probe/probe.h"
#include "probe/probe_facts.h"
#include "probe/probe_session.h"

namespace zun3 {

// The run sequence the doctor and its companion programs share.

// One run as a program asks for it.
struct RunRequest {
  // As given: the run repairs its UTF-8 and strips its trailing slashes.
  std::string base_url;
  // Seconds each wait for the daemon may take.
  double timeout = 5.0;
  // Seconds from the start the probes may take as a whole; one too far for
  // the clock to reach bounds nothing, and is recorded as no deadline.
  std::optional<double> deadline = std::nullopt;
  // The one PEM file of certificates trusted over https, in place of the
  // system's.
  std::optional<std::string> own_bundle = std::nullopt;
  // When given, the trust the run shares with others, in place of reading the
  // system's certificates or `own_bundle` itself (see build_trust_index).
  std::shared_ptr<const TrustIndex> trust_index = nullptr;
  // Sent to the daemon as HTTP basic authentication; shown nowhere.
  std::optional<Credentials> credentials = std::nullopt;
  // When given, every connection the run opens goes to an address it allows
  // (see SessionSettings).
  AddressGuard address_guard = nullptr;
  // Whether the proxies named in the environment are used.
  bool use_environment_proxies = true;
};

// Probes the endpoints of kEndpointTable through one session, one after the
// other, then appends the checks of kCheckTable. A probe the deadline cuts fails, and so does every
// probe after it, at once. May throw std::bad_alloc after the probes.
void diagnose(Diagnosis& diagnosis, const RunRequest& request);

// The daemon's certificate as the companion programs show it: that of the
// first probe, in the order they ran, that saw one; absent when none did.
std::optional<CertificateFacts> daemon_certificate(std::span<const Probe> probes);

}  // namespace zun3
