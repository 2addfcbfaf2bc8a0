#include "probe/request_validation.h"

#include <curl/curl.h>

#include <cmath>
#include <memory>
#include <optional>

#include "common/url_password.h"
#include "common/utf8.h"
#include "probe/probe_messages.h"

namespace zun3 {
namespace {

struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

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

}  // namespace

Result<void> check_timeout(double timeout) {
  if (std::isnan(timeout) || timeout <= 0) {
    return Failure{"Invalid timeout " + format_seconds(timeout) +
                   ": it must be a positive number of seconds"};
  }
  return {};
}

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
  if (char* host = nullptr; curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    request.host = host;
    curl_free(host);
  }
  request.url = std::move(url);
  request.https = scheme_text == "https";
  request.timeout = timeout;
  return request;
}

}  // namespace zun3
