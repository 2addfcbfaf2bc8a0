#include "run/diagnosis.h"

#include "checks/answer_checks.h"
#include "common/utf8.h"
#include "probe/url_password.h"

namespace zun3 {

void diagnose(Diagnosis& d, std::string_view base_url, double timeout) {
  // Text is UTF-8 throughout: bytes of the argument that are not become U+FFFD.
  d.base_url = std::string(strip_trailing_slashes(repair_utf8(std::string(base_url))));
  {
    // One session for the four probes: they share its connections, which
    // close with it, before anything is written (with standard output
    // closed, a connection could hold its descriptor).
    ProbeSession session;
    MetricLineFilter build_info = build_info_lines();
    d.status = fetch_json(session, d.base_url, "/status", timeout);
    d.status_facts = session.facts();
    d.health = fetch_json(session, d.base_url, "/health", timeout);
    d.health_facts = session.facts();
    d.contract = fetch_json(session, d.base_url, "/contract", timeout);
    d.contract_facts = session.facts();
    d.metrics = fetch_text(session, d.base_url, "/metrics", timeout, build_info);
    d.metrics_facts = session.facts();
  }

  add_endpoint_check(d.checks, "/status", d.status);
  add_endpoint_check(d.checks, "/health", d.health);
  add_endpoint_check(d.checks, "/contract", d.contract);
  add_endpoint_check(d.checks, "/metrics", d.metrics);

  d.documents = documents_of(d.status, d.health, d.contract, d.metrics);
  d.summary = take_summary(d.documents);
  add_answer_checks(d.checks, d.summary, d.documents.metrics);

  // The requests use the credentials; the outputs show no password.
  d.shown_url = hide_password(d.base_url);
}

}  // namespace zun3
