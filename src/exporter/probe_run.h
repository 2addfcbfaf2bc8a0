#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/diagnosis.h"
#include "exporter/exporter_config.h"
#include "probe/address_guard.h"
#include "probe/tls/trust_index.h"

namespace zun3 {

// One run of /probe, finished: the run value and its families.
struct FinishedRun {
  Diagnosis diagnosis;
  std::string families;  // the text exposition of the run, as /probe answers it
};

// One run against `target` as the module says (its per-wait timeout, trust
// bundle and the daemon's credentials), bounded by `deadline` seconds from
// now, every connection it opens put to `guard` first; `trust`, when given,
// the index of the module's trust that the runs share (TrustIndexes). The
// families are the
// writer's for the same run, without the writer's own build-info family; the
// base_url label is the target as given, without the module's credentials.
// May throw std::bad_alloc.
std::unique_ptr<FinishedRun> run_probe(const ProbeModule& module, std::string_view target,
                                       double deadline, AddressGuard guard,
                                       std::shared_ptr<const TrustIndex> trust = nullptr);

// The doctor's text report of `run`, its Generated UTC time taken now, in
// the form a terminal is given: read with curl on one, or in a browser, the
// daemon's text cannot act on either.
std::string run_report(const Diagnosis& run);

}  // namespace zun3
