#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/diagnosis.h"
#include "probe/probe.h"
#include "probe/probe_facts.h"

namespace zun3 {

// The run sequence the doctor and its companion programs share.

// Probes the four endpoints through one session, one after the other, then
// appends the nine checks. `timeout` bounds each wait for the daemon;
// `deadline`, when given, the probes as a whole, in seconds from the start
// (one too far for the clock to reach bounds nothing): a probe it cuts fails,
// and so does every probe after it, at once.
// `own_bundle`, when given, is the one PEM file of certificates trusted over
// https, in place of the system's. May throw std::bad_alloc after the probes.
void diagnose(Diagnosis& diagnosis, std::string_view base_url, double timeout,
              std::optional<double> deadline = std::nullopt,
              std::optional<std::string> own_bundle = std::nullopt);

// The daemon's certificate as the companion programs show it: that of the
// first probe, in the order they ran, that saw one; absent when none did.
std::optional<CertificateFacts> daemon_certificate(std::span<const Probe> probes);

}  // namespace zun3
