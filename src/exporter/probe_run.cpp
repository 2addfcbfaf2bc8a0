/*
 * Runs one probe from a module's settings and renders its report: run_probe fills a RunRequest,
 * and the FinishedRun it returns owns the diagnosis that run_report later turns into text.
 */
#include "exporter/probe_run.h"

#include "families/run_families.h"
#include "report/report.h"
#include "report/text_report.h"
#include "run/diagnose.h"

namespace zun3 {

std::unique_ptr<FinishedRun> run_probe(const ProbeModule& module, std::string_view target,
                                       double deadline, AddressGuard guard,
                                       std::shared_ptr<const TrustIndex> trust) {
  auto run = std::make_unique<FinishedRun>();
  RunRequest request;
  request.base_url = std::string(target);
  request.timeout = module.timeout;
  request.deadline = deadline;
  request.own_bundle = module.ca_file;
  request.trust_index = std::move(trust);
  // Without basic_auth the request's credentials stay at their default.
  if (module.basic_auth) {
    request.credentials = Credentials{module.basic_auth->username, module.basic_auth->password};
  }
  request.address_guard = std::move(guard);
  // The exporter goes to the targets it is given, never through a proxy the
  // service's environment happens to name.
  request.use_environment_proxies = false;
  // diagnose must come before run_families, which derives its result from the diagnosis filled in
  // here.
  diagnose(run->diagnosis, request);
  run->families = run_families(run->diagnosis);
  return run;
}

std::string run_report(const Diagnosis& run) {
  return text_report(build_report(run), TextDestination::terminal);
}

}  // namespace zun3
