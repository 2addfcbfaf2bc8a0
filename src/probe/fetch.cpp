#include "probe/fetch.h"

#include <new>

#include "common/result.h"
#include "common/utf8.h"
#include "json/document.h"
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

// `lines`, when given, reads the body as it arrives and `body` holds only
// what it kept.
FetchResult fetch(ProbeSession& session, std::string_view base_url, std::string_view path,
                  double timeout, MetricLineFilter* lines = nullptr) {
  if (Result<void> valid = check_timeout(timeout); !valid) {
    return failure(valid.error());
  }
  std::string url(strip_trailing_slashes(base_url));
  url.append(path);
  Result<HttpRequest> request = check_url(std::move(url), timeout);
  if (!request) {
    return failure(request.error());
  }
  if (lines) {
    request->body_sink = [lines](std::string_view bytes) { lines->feed(bytes); };
  }
  Result<HttpAnswer> answer = session.get(*request);
  if (!answer) {
    return failure(answer.error());
  }
  FetchResult r;
  r.status = answer->status;
  if (lines) {
    lines->finish();
    r.body = lines->kept();
  } else {
    r.body = repair_utf8(std::move(answer->body));
  }
  return r;
}

// Runs a probe; memory running out on a huge answer (a small body can hold
// millions of JSON values) fails the probe instead of ending the run.
template <typename Probe>
FetchResult without_throwing(Probe probe) {
  try {
    return probe();
  } catch (const std::bad_alloc&) {
    return failure("Out of memory while reading the answer");
  }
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
  return without_throwing([&] { return fetch(session, base_url, path, timeout, &lines); });
}

FetchResult fetch_json(ProbeSession& session, std::string_view base_url, std::string_view path,
                       double timeout) {
  return without_throwing([&] {
    FetchResult r = fetch(session, base_url, path, timeout);
    if (!r.ok()) {
      return r;
    }
    Result<JsonDocument> parsed = JsonDocument::parse(std::move(r.body));
    if (!parsed) {
      return failure(parsed.error());
    }
    r.json = std::move(parsed).value();
    return r;
  });
}

Probe probe_json(ProbeSession& session, std::string_view base_url, std::string_view endpoint,
                 double timeout) {
  FetchResult result = fetch_json(session, base_url, endpoint, timeout);
  return {endpoint, std::move(result), session.facts()};
}

Probe probe_text(ProbeSession& session, std::string_view base_url, std::string_view endpoint,
                 double timeout, MetricLineFilter& lines) {
  FetchResult result = fetch_text(session, base_url, endpoint, timeout, lines);
  return {endpoint, std::move(result), session.facts()};
}

}  // namespace zun3
