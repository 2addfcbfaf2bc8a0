#include "probe/fetch.h"

#include <new>

#include "common/result.h"
#include "common/utf8.h"
#include "json/document.h"
#include "probe/probe_failure.h"
#include "probe/probe_messages.h"
#include "probe/request_validation.h"

namespace zun3 {
namespace {

// Every failed probe's message leaves through here.
FetchResult failure(std::string_view message) {
  FetchResult r;
  r.error = hide_passwords_in(message);
  return r;
}

// A failure fetch finds itself, its cause set into the probe's `facts`.
FetchResult failure(ProbeFailure found, ProbeFacts& facts) {
  facts.cause = found.cause;
  return failure(found.message);
}

// `lines`, when given, reads the body as it arrives and `body` holds only
// what it kept. `facts` become the probe's: the session's once it made the
// request.
FetchResult fetch(ProbeSession& session, std::string_view base_url, std::string_view path,
                  double timeout, ProbeFacts& facts, MetricLineFilter* lines = nullptr) {
  facts = ProbeFacts{};
  // A request refused before it is made fails as other.
  if (Result<void> valid = check_timeout(timeout); !valid) {
    return failure({ProbeCause::other, valid.error()}, facts);
  }
  std::string url(strip_trailing_slashes(base_url));
  url.append(path);
  Result<HttpRequest> request = check_url(std::move(url), timeout);
  if (!request) {
    return failure({ProbeCause::other, request.error()}, facts);
  }
  if (lines) {
    request->body_sink = [lines](std::string_view bytes) { lines->feed(bytes); };
  }
  Result<HttpAnswer> answer = session.get(*request);
  // The session has set the cause of a failure it found.
  facts = session.facts();
  if (!answer) {
    return failure(answer.error());
  }
  FetchResult r;
  r.status = answer->status;
  if (lines) {
    lines->finish();
    r.body = lines->take_kept();
  } else {
    r.body = repair_utf8(std::move(answer->body));
  }
  return r;
}

// Runs a probe; memory running out on a huge answer (a small body can hold
// millions of JSON values) fails the probe instead of ending the run.
template <typename Probe>
FetchResult without_throwing(Probe probe, ProbeFacts& facts) {
  try {
    return probe();
  } catch (const std::bad_alloc&) {
    return failure({ProbeCause::other, "Out of memory while reading the answer"}, facts);
  }
}

FetchResult text_probe(ProbeSession& session, std::string_view base_url, std::string_view path,
                       double timeout, MetricLineFilter& lines, ProbeFacts& facts) {
  return without_throwing([&] { return fetch(session, base_url, path, timeout, facts, &lines); },
                          facts);
}

FetchResult json_probe(ProbeSession& session, std::string_view base_url, std::string_view path,
                       double timeout, ProbeFacts& facts) {
  return without_throwing(
      [&] {
        FetchResult r = fetch(session, base_url, path, timeout, facts);
        if (!r.ok()) {
          return r;
        }
        Result<JsonDocument> parsed = JsonDocument::parse(std::move(r.body));
        if (!parsed) {
          return failure({ProbeCause::invalid_json, parsed.error()}, facts);
        }
        r.json = std::move(parsed).value();
        return r;
      },
      facts);
}

}  // namespace

std::string_view strip_trailing_slashes(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') {
    base_url.remove_suffix(1);
  }
  return base_url;
}

FetchResult fetch_text(ProbeSession& session, std::string_view base_url, std::string_view path,
                       double timeout, MetricLineFilter& lines) {
  ProbeFacts facts;
  return text_probe(session, base_url, path, timeout, lines, facts);
}

FetchResult fetch_json(ProbeSession& session, std::string_view base_url, std::string_view path,
                       double timeout) {
  ProbeFacts facts;
  return json_probe(session, base_url, path, timeout, facts);
}

Probe probe_json(ProbeSession& session, std::string_view base_url, std::string_view endpoint,
                 double timeout) {
  Probe probe{endpoint, {}, {}};
  probe.result = json_probe(session, base_url, endpoint, timeout, probe.facts);
  return probe;
}

Probe probe_text(ProbeSession& session, std::string_view base_url, std::string_view endpoint,
                 double timeout, MetricLineFilter& lines) {
  Probe probe{endpoint, {}, {}};
  probe.result = text_probe(session, base_url, endpoint, timeout, lines, probe.facts);
  return probe;
}

}  // namespace zun3
