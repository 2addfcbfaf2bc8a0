#include "probe/fetch.h"

#include <curl/curl.h>

#include <cmath>
#include <memory>
#include <new>
#include <optional>

#include "common/result.h"
#include "common/url_password.h"
#include "common/utf8.h"
#include "json/document.h"
#include "probe/probe_messages.h"

namespace zun3 {
namespace {

struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

Result<void> check_timeout(double timeout) {
  if (std::isnan(timeout) || timeout <= 0) {
    return Failure{"Invalid timeout " + format_seconds(timeout) +
                   ": it must be a positive number of seconds"};
  }
  return {};
}

// Whether `url` has the part `what` (a query, a fragment...).
bool has_part(CURLU* url, CURLUPart what) {
  char* text = nullptr;
  if (curl_url_get(url, what, &text, 0) != CURLUE_OK) {
    return false;
  }
  curl_free(text);
  return true;
}

// Whether an http or https `url` names a host. The HTTP client takes one to
// three slashes after the scheme and reads the first part of the path as a
// host when the authority is missing or empty: "https:" + "/status" would ask
// a host named "status". Only "//" and a non-empty host name one.
bool names_host(std::string_view url) {
  std::string_view rest = url.substr(url.find(':') + 1);
  if (!rest.starts_with("//")) {
    return false;
  }
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority.substr(
      0, authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':'));
  return !host.empty();
}

// The request for `url`, once it is one the probes can send.
Result<HttpRequest> check_url(std::string url, double timeout) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) {
    return Failure{"Out of memory"};
  }
  // The HTTP client would take the user name for a host and send the rest,
  // password included, in the request line to it.
  if (std::optional<PasswordRange> password = password_range(url);
      password && password->cut_short) {
    return Failure{
        "The base URL has an '@' after its host and port: a password's '/', '?' and '#' must be "
        "percent-encoded (%2F, %3F, %23)"};
  }
  // No scheme guessing: a base URL without one is an error, not plain http.
  if (CURLUcode uc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0)) {
    return Failure{"Invalid URL '" + hide_password(repair_utf8(url)) +
                   "': " + curl_url_strerror(uc)};
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return Failure{"Invalid URL '" + hide_password(repair_utf8(url)) + "': no scheme"};
  }
  std::string scheme_text(scheme);
  curl_free(scheme);
  if (scheme_text != "http" && scheme_text != "https") {
    return Failure{"Unsupported URL scheme '" + repair_utf8(scheme_text) +
                   "': only http and https are supported"};
  }
  if (!names_host(url)) {
    return Failure{"Invalid URL '" + hide_password(repair_utf8(url)) +
                   "': No host part in the URL"};
  }
  // The endpoint path is appended to the base URL, so behind a query or a
  // fragment it would not name the endpoint at all.
  if (has_part(parsed.get(), CURLUPART_QUERY)) {
    return Failure{"The base URL has a query ('?'): the endpoint path cannot follow it"};
  }
  if (has_part(parsed.get(), CURLUPART_FRAGMENT)) {
    return Failure{"The base URL has a fragment ('#'): the endpoint path cannot follow it"};
  }
  HttpRequest request;
  request.url = std::move(url);
  request.https = scheme_text == "https";
  request.timeout = timeout;
  return request;
}

// Every failed probe's message leaves through here.
FetchResult failure(std::string_view message) {
  FetchResult r;
  r.error = hide_passwords_in(message);
  return r;
}

// `lines`, when given, reads the body as it arrives and `body` holds only
// what it kept. `facts` become the probe's: the session's once it made the
// request.
FetchResult fetch(ProbeSession& session, std::string_view base_url, std::string_view path,
                  double timeout, ProbeFacts& facts, MetricLineFilter* lines = nullptr) {
  facts = ProbeFacts{};
  facts.cause = ProbeCause::other;  // until the request is made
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
  facts = session.facts();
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
FetchResult without_throwing(Probe probe, ProbeFacts& facts) {
  try {
    return probe();
  } catch (const std::bad_alloc&) {
    facts.cause = ProbeCause::other;
    return failure("Out of memory while reading the answer");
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
          facts.cause = ProbeCause::invalid_json;
          return failure(parsed.error());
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

std::optional<CertificateFacts> daemon_certificate(std::span<const Probe> probes) {
  for (const Probe& probe : probes) {
    if (probe.facts.certificate) {
      return probe.facts.certificate;
    }
  }
  return std::nullopt;
}

}  // namespace zun3
