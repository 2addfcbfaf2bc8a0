#include "run/diagnose.h"

#include "common/seconds.h"
#include "common/url_password.h"
#include "common/utf8.h"
#include "probe/fetch.h"
#include "probe/metric_label.h"
#include "probe/probe_session.h"

namespace zun3 {

std::optional<CertificateFacts> daemon_certificate(std::span<const Probe> probes) {
  for (const Probe& probe : probes) {
    if (probe.facts.certificate) {
      return probe.facts.certificate;
    }
  }
  return std::nullopt;
}

void diagnose(Diagnosis& d, const RunRequest& request) {
  d.started_at = std::chrono::system_clock::now();
  auto started = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> ends;
  if (request.deadline) {
    ends = time_after<std::chrono::steady_clock>(started, *request.deadline);
  }
  // A deadline too far for the clock to reach bounds nothing: it is none.
  d.deadline = ends ? request.deadline : std::nullopt;
  // Text is UTF-8 throughout: bytes of the argument that are not become U+FFFD.
  d.base_url = std::string(strip_trailing_slashes(repair_utf8(request.base_url)));
  const double timeout = request.timeout;
  {
    // One session for the probes: they share its connections, which close
    // with it, before anything is written (with standard output closed, a
    // connection could hold its descriptor).
    ProbeSession session(SessionSettings{
        .deadline = ends,
        .own_bundle = request.own_bundle,
        .trust_index = request.trust_index,
        .credentials = request.credentials,
        .address_guard = request.address_guard,
        .use_environment_proxies = request.use_environment_proxies,
    });
    MetricLineFilter build_info = build_info_lines();
    for (const EndpointRow& endpoint : kEndpointTable) {
      d.probes[endpoint_index(endpoint.id)] =
          endpoint.form == AnswerForm::json
              ? probe_json(session, d.base_url, endpoint.path, timeout)
              : probe_text(session, d.base_url, endpoint.path, timeout, build_info);
    }
  }
  for (const Probe& probe : d.probes) {
    add_endpoint_check(d.checks, probe.endpoint, probe.result);
  }
  const FetchResult& metrics = d.probe(EndpointId::metrics).result;
  d.build_info = read_build_info(metrics.body);
  d.documents = documents_of(d.probe(EndpointId::status).result, d.probe(EndpointId::health).result,
                             d.probe(EndpointId::contract).result, metrics);
  d.summary = take_summary(d.documents);
  add_answer_checks(d.checks, d.summary, d.build_info);
  d.certificate = daemon_certificate(d.probes);

  // The requests use the credentials; the outputs show no password.
  d.shown_url = hide_password(d.base_url);
  d.took = std::chrono::steady_clock::now() - started;
}

}  // namespace zun3
