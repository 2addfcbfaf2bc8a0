#pragma once

#include "exporter/http_server.h"

#include <atomic>
#include <chrono>
#include <string_view>

#include "exporter/config_reload.h"
#include "exporter/exporter_metrics.h"
#include "exporter/probe_history.h"
#include "exporter/runner_pool.h"

namespace zun3 {

// The exporter's paths, as HTTP answers:
//   GET /            the page: the links, the probes kept in the history
//   GET /probe?target=URL[&module=NAME][&debug=true]  one run, its families
//       (200; with debug, its text report then its families, as text), or a
//       refusal: 400 (a bad query, an unknown module, a target carrying a
//       password), 403 (a target the urls rule refuses), 503 (no runner
//       free before the scrape's deadline); each run is kept in the history
//   GET /report?id=N the text report of the run kept as N: 400 for a bad
//       id, 404 for one no longer kept
//   GET /config      the configuration in force as YAML, without passwords
//   GET /metrics     the exporter's own families and the process_* ones
//   GET /-/healthy, GET /-/ready   200 "OK"
//   POST /-/reload   the configuration read again: 200, or 500 and why
// 404 for any other path, 405 (with Allow) for a method the path does not
// take. The server refuses before them: 431 or 414 for a head past its
// bound, 401 (with WWW-Authenticate) without a user and password that
// verify, 413 for a request with a body, and 400 for one that is not HTTP.
// Each refusal is one line of text/plain, counted by reason in the
// metrics and logged on standard error. Every answer carries the page's
// header fields (exporter/page.h).
class ExporterService : public RequestHandler {
 public:
  // `timeout_offset`: the seconds taken off Prometheus' scrape timeout.
  ExporterService(boost::asio::io_context& io, ConfigReload& config, const TrustIndexes& trust,
                  ExporterMetrics& metrics, RunnerPool& runners, ProbeHistory& history,
                  double timeout_offset);

  // What /config shows of the web configuration in force after the
  // configuration file's (none: no web configuration); set before serving.
  void show_web_config(std::string text) { web_config_text_ = std::move(text); }

  void handle(ServerRequest request, Respond respond) override;
  ServerResponse unreadable(UnreadableRequest why) override;
  void too_many_connections() override;

 private:
  void probe(const ServerRequest& request, std::string_view query, Respond respond);
  ServerResponse report(std::string_view query);
  ServerResponse refuse(RefusalReason reason, std::string_view path, unsigned status,
                        std::string_view line, std::string_view target = {});

  boost::asio::io_context& io_;
  ConfigReload& config_;
  const TrustIndexes& trust_;
  std::string web_config_text_;
  ExporterMetrics& metrics_;
  RunnerPool& runners_;
  ProbeHistory& history_;
  const double timeout_offset_;
  // When the last connection closed at once was logged, on the steady clock.
  std::atomic<std::chrono::steady_clock::rep> last_connection_warning_{0};
};

}  // namespace zun3
