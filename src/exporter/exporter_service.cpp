/*
 * Answers the HTTP requests the server has read, and words the refusals of those it could not.
 * handle checks path and method against one table and answers at once, except for a probe: that
 * goes to the runner pool and is answered later by the runner or, if none was free in time, by a
 * timer. Refused requests are counted, logged and answered in one step by refuse. Several threads
 * may be at work here, so a probe takes copies of what its run needs.
 */
#include "exporter/exporter_service.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <new>

#include "checks/verdict.h"
#include "cli/program_shell.h"
#include "common/seconds.h"
#include "common/url_password.h"
#include "exporter/exporter_config.h"
#include "exporter/logfmt.h"
#include "exporter/page.h"
#include "exporter/probe_query.h"
#include "exporter/probe_run.h"
#include "exporter/process_metrics.h"
#include "exporter/scrape_deadline.h"
#include "probe/probe_messages.h"

namespace zun3 {

namespace net = boost::asio;
namespace http = boost::beast::http;

namespace {

constexpr std::string_view kExpositionType = "text/plain; version=0.0.4; charset=utf-8";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";

ServerResponse answer(http::status status, std::string_view type, std::string body) {
  // 11 is Beast's number for HTTP/1.1. Cache-Control is set after the page headers, and set
  // replaces a field of the same name, so no-store holds whatever kPageHeaders contains.
  ServerResponse response(status, 11);
  response.set(http::field::content_type, boost::beast::string_view(type.data(), type.size()));
  for (const HeaderField& field : kPageHeaders) {
    response.set(boost::beast::string_view(field.name.data(), field.name.size()),
                 boost::beast::string_view(field.value.data(), field.value.size()));
  }
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(body);
  return response;
}

// The methods each path takes.
struct Route {
  std::string_view path;
  http::verb method;
};
// One method per path, so a HEAD request is answered 405. A new row also needs its branch in
// handle: without one the path answers OK, as /-/healthy and /-/ready do.
constexpr Route kRoutes[] = {
    {"/", http::verb::get},        {"/probe", http::verb::get},     {"/report", http::verb::get},
    {"/config", http::verb::get},  {"/metrics", http::verb::get},   {"/-/healthy", http::verb::get},
    {"/-/ready", http::verb::get}, {"/-/reload", http::verb::post},
};

// Ends a run's count in flight however the run ends.
class InFlight {
 public:
  explicit InFlight(ExporterMetrics& metrics) : metrics_(metrics) { metrics_.run_started(); }
  ~InFlight() { metrics_.run_ended(); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  ExporterMetrics& metrics_;
};

// A scrape's wait for a runner, on a strand of its own: `expired` runs at the
// deadline unless a runner took the run first, which ends the wait at once,
// so that what the scrape holds is let go with its run, not at its deadline.
class RunnerWait : public std::enable_shared_from_this<RunnerWait> {
 public:
  // The timer is built on the strand, so its handler runs there too; timer_ and taken_ are touched
  // on the strand alone and need no lock.
  explicit RunnerWait(net::io_context& io) : strand_(net::make_strand(io)), timer_(strand_) {}

  void arm(std::chrono::steady_clock::duration after, std::function<void()> expired) {
    net::dispatch(strand_, [self = shared_from_this(), after, expired = std::move(expired)] {
      // probe submits the run before it arms the wait, so a runner may have taken it by now; no
      // timer is then started and expired is dropped.
      if (self->taken_) {
        return;
      }
      self->timer_.expires_after(after);
      self->timer_.async_wait([expired](boost::system::error_code error) {
        if (!error) {
          expired();
        }
      });
    });
  }

  // Called by the runner that took the run.
  void taken() {
    // Posted, so the runner does not touch the timer from its own thread. cancel cannot call back
    // a handler already queued as expired; for that case expired still asks the ticket.
    net::post(strand_, [self = shared_from_this()] {
      self->taken_ = true;
      self->timer_.cancel();
    });
  }

 private:
  net::strand<net::io_context::executor_type> strand_;
  net::steady_timer timer_;
  bool taken_ = false;
};

}  // namespace

ExporterService::ExporterService(net::io_context& io, ConfigReload& config,
                                 const TrustIndexes& trust, ExporterMetrics& metrics,
                                 RunnerPool& runners, ProbeHistory& history, double timeout_offset)
    : io_(io),
      config_(config),
      trust_(trust),
      metrics_(metrics),
      runners_(runners),
      history_(history),
      timeout_offset_(timeout_offset) {}

// line serves twice, as the log message and as the answer's body, so it must carry no password.
// The target goes to the log alone, with its password hidden; an empty one leaves its field out.
ServerResponse ExporterService::refuse(RefusalReason reason, std::string_view path, unsigned status,
                                       std::string_view line, std::string_view target) {
  metrics_.refused(reason);
  std::string shown_path = hide_passwords_in(path);
  std::string shown_target = hide_password(target);
  std::string_view reason_name = refusal_reason_name(reason);
  auto now = std::chrono::system_clock::now();
  if (target.empty()) {
    write_error(logfmt_line(now, "warn", line, {{"path", shown_path}, {"reason", reason_name}}));
  } else {
    write_error(
        logfmt_line(now, "warn", line,
                    {{"path", shown_path}, {"reason", reason_name}, {"target", shown_target}}));
  }
  return answer(static_cast<http::status>(status), kTextType, std::string(line) + "\n");
}

ServerResponse ExporterService::unreadable(UnreadableRequest why) {
  switch (why) {
    case UnreadableRequest::head_too_large:
      return refuse(RefusalReason::too_large, "", 431, "the request's head is too large");
    case UnreadableRequest::target_too_long:
      return refuse(RefusalReason::too_large, "", 414, "the request line is too long");
    case UnreadableRequest::body_too_large:
      return refuse(RefusalReason::too_large, "", 413, "a request body is not taken");
    case UnreadableRequest::unauthorized: {
      ServerResponse refused =
          refuse(RefusalReason::unauthorized, "", 401, "a user and their password are asked");
      // A 401 has to name a scheme in WWW-Authenticate, or the client would not know to send Basic
      // credentials.
      refused.set(http::field::www_authenticate, "Basic realm=\"zun3-doctor-exporter\"");
      return refused;
    }
    case UnreadableRequest::malformed: break;
  }
  return refuse(RefusalReason::bad_request, "", 400, "the request does not read as HTTP");
}

void ExporterService::too_many_connections() {
  metrics_.refused(RefusalReason::too_many_connections);
  // One line a second at most, however many are closed.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  // After a line at 10.0 s, a closing at 10.4 s is just counted and one at 11.1 s is logged again.
  // Several threads may pass the time test together; compare_exchange_strong lets the one that
  // replaces the old time write the line.
  auto last = last_connection_warning_.load();
  if (now - last >= std::chrono::steady_clock::duration(std::chrono::seconds(1)).count() &&
      last_connection_warning_.compare_exchange_strong(last, now)) {
    write_error(logfmt_line(
        std::chrono::system_clock::now(), "warn", "a connection closed at once: the most are open",
        {{"reason", refusal_reason_name(RefusalReason::too_many_connections)}}));
  }
}

void ExporterService::handle(ServerRequest request, Respond respond) {
  // Views into request, which lives until handle returns. /probe?target=x gives the path /probe
  // and the query target=x; without a question mark the query is empty. The path is compared as it
  // stands, so /probe/ is not found.
  std::string_view target(request.target().data(), request.target().size());
  size_t mark = target.find('?');
  std::string_view path = target.substr(0, mark);
  std::string_view query = mark == std::string_view::npos ? "" : target.substr(mark + 1);

  const Route* route = nullptr;
  for (const Route& candidate : kRoutes) {
    if (candidate.path == path) {
      route = &candidate;
    }
  }
  if (route == nullptr) {
    return respond(refuse(RefusalReason::not_found, path, 404, "no such path"));
  }
  if (request.method() != route->method) {
    ServerResponse refused =
        refuse(RefusalReason::method_not_allowed, path, 405,
               "the path takes " + std::string(http::to_string(route->method)) + " only");
    refused.set(http::field::allow, http::to_string(route->method));
    return respond(std::move(refused));
  }
  if (path == "/probe") {
    // The one branch that may answer after handle has returned; the others call respond before.
    return probe(request, query, std::move(respond));
  }
  if (path == "/") {
    return respond(
        answer(http::status::ok, kHtmlType, home_page(history_.newest_first(), history_.limit())));
  }
  if (path == "/report") {
    return respond(report(query));
  }
  if (path == "/config") {
    // current() returns a shared_ptr that lasts to the end of the statement, so a reload meanwhile
    // cannot free the configuration being written out.
    std::string shown = config_text(*config_.current());
    if (!web_config_text_.empty()) {
      shown += "# --web.config.file\n" + web_config_text_;
    }
    return respond(answer(http::status::ok, kTextType, std::move(shown)));
  }
  if (path == "/metrics") {
    return respond(
        answer(http::status::ok, kExpositionType, metrics_.families() + process_families()));
  }
  if (path == "/-/reload") {
    if (Result<void> reloaded = config_.reload(); !reloaded) {
      return respond(answer(http::status::internal_server_error, kTextType,
                            "cannot reload the configuration: " + reloaded.error() + "\n"));
    }
  }
  respond(answer(http::status::ok, kTextType, "OK\n"));
}

ServerResponse ExporterService::report(std::string_view query) {
  constexpr std::string_view kPath = "/report";
  Result<std::uint64_t> id = report_id(query);
  if (!id) {
    return refuse(RefusalReason::bad_request, kPath, 400, id.error());
  }
  // The shared_ptr keeps the record alive while its report is copied, even if the history drops it
  // meanwhile.
  std::shared_ptr<const ProbeRecord> record = history_.find(*id);
  if (record == nullptr) {
    return refuse(
        RefusalReason::not_found, kPath, 404,
        "no probe " + std::to_string(*id) + " is kept: the page at / lists those that are");
  }
  return answer(http::status::ok, kTextType, record->report);
}

void ExporterService::probe(const ServerRequest& request, std::string_view query, Respond respond) {
  // Taken first, so that the time spent parsing and queueing counts against the deadline.
  const auto started = std::chrono::steady_clock::now();
  constexpr std::string_view kPath = "/probe";
  Result<ProbeQuery> parsed = parse_probe_query(query);
  if (!parsed) {
    return respond(refuse(RefusalReason::bad_request, kPath, 400,
                          "bad query: " + hide_passwords_in(parsed.error())));
  }
  const std::string& target = parsed->target;
  if (password_range(target)) {
    return respond(refuse(RefusalReason::bad_request, kPath, 400,
                          "the target carries a password; a module's basic_auth gives the "
                          "daemon's credentials",
                          target));
  }
  // One configuration for the whole request: a reload may replace the current one, but module
  // points into this one, which the shared_ptr keeps.
  std::shared_ptr<const ExporterConfig> config = config_.current();
  auto module = config->modules.find(parsed->module.value_or(std::string(kDefaultModule)));
  if (module == config->modules.end()) {
    return respond(refuse(RefusalReason::bad_request, kPath, 400,
                          "no such module in the configuration", target));
  }
  if (std::optional<std::string> refusal = config->targets.refusal(target)) {
    return respond(refuse(RefusalReason::forbidden, kPath, 403, *refusal, target));
  }

  std::optional<std::string_view> header;
  if (auto field = request.find("X-Prometheus-Scrape-Timeout-Seconds"); field != request.end()) {
    header = std::string_view(field->value().data(), field->value().size());
  }
  // header views the request and is used up here. A deadline that does not convert to a clock
  // duration makes the wait for a runner 24 hours, by the value_or below.
  const double deadline = scrape_deadline(header, timeout_offset_, module->second.deadline);
  AddressGuard guard;
  // The target was checked as text above; the guard checks addresses during the run. It captures
  // config, so the networks stay those of this request after a reload.
  if (config->targets.has_networks()) {
    guard = [config](const sockaddr* address, socklen_t length) {
      return config->targets.allows_address(address, length);
    };
  }
  auto wait = std::make_shared<RunnerWait>(io_);
  // The request may be gone by the time a runner starts, so the run takes copies. respond is
  // copied as well, since the expiry below may need it instead. The trust index is looked up here,
  // on the request's thread, not in the runner.
  auto ticket =
      runners_.submit([this, wait, respond, started, deadline, target, module = module->second,
                       module_name = module->first, debug = parsed->debug, guard = std::move(guard),
                       trust = trust_.index_for(module->second.ca_file)] {
        wait->taken();
        InFlight in_flight(metrics_);
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        try {
          // The wait counts: with a deadline of 9.5 seconds and 2 spent waiting, the run gets 7.5.
          // max turns an overrun into 0, not a negative time.
          std::unique_ptr<FinishedRun> run =
              run_probe(module, target, std::max(0.0, deadline - waited), guard, trust);
          metrics_.probe_finished(worst_status(run->diagnosis.checks), run->diagnosis.took.count());
          std::string report;
          // The report is written just when something will show it: the debug answer or the
          // history.
          if (debug || history_.limit() > 0) {
            report = run_report(run->diagnosis);
          }
          std::optional<std::string> debug_body;
          if (debug) {
            // Made before report is moved into the history below.
            debug_body = debug_text(report, run->families);
          }
          if (history_.limit() > 0) {
            // Added before the answer goes out, so a client that has its answer can already find
            // the probe listed.
            history_.add(probe_record(run->diagnosis, target, module_name, std::move(report)));
          }
          if (debug_body) {
            respond(answer(http::status::ok, kTextType, std::move(*debug_body)));
          } else {
            respond(answer(http::status::ok, kExpositionType, std::move(run->families)));
          }
        } catch (const std::bad_alloc&) {
          // The wait for a runner has ended by now, so nothing else would answer this scrape.
          respond(answer(http::status::internal_server_error, kTextType,
                         "out of memory: the run did not finish\n"));
        }
      });
  // No runner free before the deadline: a refusal Prometheus shows as a failed
  // scrape, never families claiming the daemon did not answer.
  wait->arm(duration_of_seconds<std::chrono::steady_clock::duration>(deadline).value_or(
                std::chrono::hours(24)),
            [this, ticket, respond, target] {
              // A runner and the timer may meet at the deadline. abandon() is true when the run
              // was given up before a runner took it, and then this answers; otherwise the run
              // does, so the scrape does not get two answers.
              if (ticket->abandon()) {
                respond(refuse(RefusalReason::busy, kPath, 503,
                               "every runner is busy: no run could start before the scrape's "
                               "deadline",
                               target));
              }
            });
}

}  // namespace zun3
