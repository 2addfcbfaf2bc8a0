/*
 * Holds the table of scenarios and builds from one of them the replies the daemon sends.
 * build_responses starts from the healthy endpoints, swaps in the scenario's overrides and a
 * generated big body if it has one, and lets make_reply turn each endpoint into response bytes
 * with a delivery mode. Afterwards a reply is only looked up by path, so no body is made while a
 * client waits. Endpoints hold views, not copies, so what they point to must live until make_reply
 * has built the reply from it.
 */
#include "scenarios.h"

#include <algorithm>

#include "http/bodies.h"
#include "http/response.h"

namespace zun3::fake {
namespace {

enum class Framing { length, chunked };
enum class BigBody { none, metrics, status };

struct Endpoint {
  std::string_view path;
  int status = 200;
  std::string_view content_type;
  std::string_view body;
};

struct Scenario {
  std::string_view name;
  std::string_view summary;
  std::vector<Endpoint> overrides;  // replace the healthy endpoint of the same path
  Delivery delivery = Delivery::whole;
  Framing framing = Framing::length;
  BigBody big = BigBody::none;
};

constexpr std::string_view kUnsafeContract =
    R"({"version": "2026.1", "safe_to_consume": false, "mode": "degraded", "reason": "clock drift above threshold"})";

// Built on first use and kept for the whole run, so the pointers from find_scenario and the views
// in scenario_list stay valid.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> kScenarios{
      {"healthy", "every endpoint answers as a healthy daemon does", {}},
      {"version-mismatch",
       "/status reports version 1.5.0 while /metrics still says 1.4.2",
       {{"/status", 200, kJsonType,
         R"({"version": "1.5.0", "config_present": true, "api_key_present": true, "uptime_seconds": 3600})"}}},
      {"unsafe-contract",
       "/contract is not safe to consume (degraded mode)",
       {{"/contract", 200, kJsonType, kUnsafeContract}}},
      {"missing-config",
       "/status lacks the presence flags; /health reports config_present false",
       {{"/status", 200, kJsonType, R"({"version": "1.4.2", "uptime_seconds": 3600})"},
        {"/health", 200, kJsonType, R"({"status": "ok", "config_present": false})"}}},
      {"endpoint-errors",
       "/health answers 404 and /metrics answers 500",
       {{"/health", 404, kTextType, "not found\n"},
        {"/metrics", 500, kTextType, "internal error\n"}}},
      {"status-500",
       "/status answers 500; the other endpoints are healthy",
       {{"/status", 500, kTextType, "internal error\n"}}},
      {"invalid-json",
       "/status answers 200 with truncated JSON",
       {{"/status", 200, kJsonType, R"({"version": "1.4.2",)"}}},
      {"empty-json",
       "the JSON endpoints answer 200 with an empty body",
       {{"/status", 200, kJsonType, ""},
        {"/health", 200, kJsonType, ""},
        {"/contract", 200, kJsonType, ""}}},
      {"hang", "reads each request and never answers", {}, Delivery::hang},
      {"close", "reads each request and closes without answering", {}, Delivery::close},
      {"stall", "sends the headers and half the body, then stalls", {}, Delivery::stall},
      {"trickle", "sends each response in 8-byte pieces, --pause apart", {}, Delivery::trickle},
      {"chunked",
       "sends the healthy bodies with chunked transfer encoding",
       {},
       Delivery::whole,
       Framing::chunked},
      {"big-metrics",
       "/metrics is about --metrics-bytes of filler, build info last",
       {},
       Delivery::whole,
       Framing::length,
       BigBody::metrics},
      {"big-status",
       "/status carries a samples array, about --status-bytes in all",
       {},
       Delivery::whole,
       Framing::length,
       BigBody::status},
  };
  return kScenarios;
}

const Scenario* find_scenario(std::string_view name) {
  for (const Scenario& scenario : scenarios()) {
    if (scenario.name == name) {
      return &scenario;
    }
  }
  return nullptr;
}

Reply make_reply(const Scenario& scenario, const Endpoint& endpoint) {
  Reply reply{scenario.delivery, {}};
  // Nothing is sent in these two modes, so the bytes stay empty.
  if (scenario.delivery == Delivery::hang || scenario.delivery == Delivery::close) {
    return reply;
  }
  if (scenario.framing == Framing::chunked) {
    reply.bytes = response_chunked(endpoint.status, endpoint.content_type, endpoint.body, 4);
  } else {
    reply.bytes = response_with_length(endpoint.status, endpoint.content_type, endpoint.body);
  }
  if (scenario.delivery == Delivery::stall) {
    // Cuts the larger half off the end of the body: of 9 bytes, 4 + 1 go and 4 stay.
    // Content-Length was worked out from the full body, so the client goes on waiting for the
    // rest. The sum counts body bytes alone, so it suits Framing::length, which the stall scenario
    // uses, and not chunked bytes.
    reply.bytes.resize(reply.bytes.size() - endpoint.body.size() / 2 - endpoint.body.size() % 2);
  }
  return reply;
}

}  // namespace

const Reply& ResponseTable::find(std::string_view path) const {
  auto it = by_path.find(path);
  // The match is exact: /status/ is not /status and gets not_found. The reference points into this
  // table, which must outlive its use.
  return it == by_path.end() ? not_found : it->second;
}

std::vector<ScenarioInfo> scenario_list() {
  std::vector<ScenarioInfo> list;
  for (const Scenario& scenario : scenarios()) {
    list.push_back({scenario.name, scenario.summary});
  }
  return list;
}

bool is_scenario(std::string_view name) {
  return find_scenario(name) != nullptr;
}

ResponseTable build_responses(std::string_view name, const BodySizes& sizes) {
  // The name must have passed is_scenario, as parse_options sees to, because find_scenario gives
  // null for an unknown one.
  const Scenario& scenario = *find_scenario(name);
  std::vector<Endpoint> endpoints;
  for (const HealthyAnswer& answer : healthy_answers()) {
    endpoints.push_back({answer.path, 200, answer.content_type, answer.body});
  }
  std::vector<Endpoint> overrides = scenario.overrides;
  // Declared outside the switch because the override pushed there only views it, and make_reply
  // reads it further down.
  std::string big_body;
  switch (scenario.big) {
    case BigBody::none: break;
    case BigBody::metrics:
      big_body = filler_metrics(sizes.metrics);
      overrides.push_back({"/metrics", 200, kMetricsType, big_body});
      break;
    case BigBody::status:
      big_body = padded_status(sizes.status);
      overrides.push_back({"/status", 200, kJsonType, big_body});
      break;
  }
  for (const Endpoint& replacement : overrides) {
    auto same_path = [&](const Endpoint& e) { return e.path == replacement.path; };
    // Replaces in place and adds nothing, so an override takes effect only if a healthy endpoint
    // has its path. version-mismatch, for one, changes /status and leaves the other three healthy.
    std::replace_if(endpoints.begin(), endpoints.end(), same_path, replacement);
  }

  ResponseTable table;
  for (const Endpoint& endpoint : endpoints) {
    table.by_path.emplace(endpoint.path, make_reply(scenario, endpoint));
  }
  // Takes the scenario's delivery too, so under hang an unknown path hangs as well instead of
  // getting a 404.
  table.not_found = make_reply(scenario, {"", 404, kTextType, kNotFoundBody});
  return table;
}

}  // namespace zun3::fake
