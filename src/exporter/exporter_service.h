#pragma once

#include "exporter/http_server.h"

#include <atomic>
#include <chrono>
#include <string_view>

#include "exporter/config_reload.h"
#include "exporter/exporter_metrics.h"
#include "exporter/runner_pool.h"

namespace zun3 {

// The exporter's paths, as HTTP answers:
//   GET /probe?target=URL[&module=NAME]  one run, its families (200), or a
//       refusal: 400 (a bad query, an unknown module, a target carrying a
//       password), 403 (a target the urls rule refuses), 503 (no runner
//       free before the scrape's deadline)
//   GET /metrics     the exporter's own families and the process_* ones
//   GET /-/healthy, GET /-/ready   200 "OK"
//   POST /-/reload   the configuration read again: 200, or 500 and why
// 404 for any other path, 405 (with Allow) for a method the path does not
// take. The server refuses before them: 431 or 414 for a head past its
// bound, 401 (with WWW-Authenticate) without a user and password that
// verify, 413 for a request with a body, and 400 for one that is not HTTP.
// Each refusal is one line of text/plain, counted by reason in the
// metrics and logged on standard error.
class ExporterService : public RequestHandler {
 public:
  // `timeout_offset`: the seconds taken off Prometheus' scrape timeout.
  ExporterService(boost::asio::io_context& io, ConfigReload& config, ExporterMetrics& metrics,
                  RunnerPool& runners, double timeout_offset);

  void handle(ServerRequest request, Respond respond) override;
  ServerResponse unreadable(UnreadableRequest why) override;
  void too_many_connections() override;

 private:
  void probe(const ServerRequest& request, std::string_view query, Respond respond);
  ServerResponse refuse(RefusalReason reason, std::string_view path, unsigned status,
                        std::string_view line, std::string_view target = {});

  boost::asio::io_context& io_;
  ConfigReload& config_;
  ExporterMetrics& metrics_;
  RunnerPool& runners_;
  const double timeout_offset_;
  // When the last connection closed at once was logged, on the steady clock.
  std::atomic<std::chrono::steady_clock::rep> last_connection_warning_{0};
};

}  // namespace zun3
