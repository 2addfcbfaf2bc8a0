/*
 * Turns the outcome of parse_probe_query on one fuzz input into a verdict string, empty when the
 * outcome is acceptable. A refusal is judged by its message alone. An accepted query has its
 * module name checked first, then its target goes through broken_target, which returns at the
 * first rule broken.
 */
#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/url_password.h"
#include "exporter/exporter_config.h"
#include "exporter/probe_query.h"
#include "probe/request_validation.h"

#include "fuzz_properties.h"

namespace zun3::fuzz {
namespace {

struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

// Tells only whether the part is present. On success libcurl hands over an allocated string, which
// must go back through curl_free.
bool has_part(CURLU* url, CURLUPart what) {
  char* text = nullptr;
  if (curl_url_get(url, what, &text, 0) != CURLUE_OK) {
    return false;
  }
  curl_free(text);
  return true;
}

// What is wrong with an accepted target, or "".
std::string broken_target(const std::string& target) {
  if (target.empty() || target.size() > kMaxTargetBytes) {
    return "an accepted target is empty or longer than the limit";
  }
  // This runs before the URL is parsed because c_str() would end at an embedded NUL, leaving the
  // rest of the target unseen by libcurl.
  for (char c : target) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      return "an accepted target holds a byte outside printable ASCII";
    }
  }
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  // With flags 0 libcurl neither guesses nor defaults a scheme, so "host/path" fails here.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, target.c_str(), 0) != CURLUE_OK) {
    return "an accepted target does not parse as a URL";
  }
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return "an accepted target has no scheme";
  }
  // Copied first, since curl_free releases the buffer.
  std::string scheme_text(scheme);
  curl_free(scheme);
  if (scheme_text != "http" && scheme_text != "https") {
    return "an accepted target's scheme is not http or https";
  }
  if (has_part(url.get(), CURLUPART_USER) || has_part(url.get(), CURLUPART_PASSWORD) ||
      has_part(url.get(), CURLUPART_OPTIONS) || password_range(target)) {
    return "an accepted target carries credentials";
  }
  if (!check_url(target, 1)) {
    return "an accepted target is refused by the probes' own check";
  }
  return "";
}

}  // namespace

std::string check_probe_query(std::string_view bytes) {
  Result<ProbeQuery> query = parse_probe_query(bytes);
  if (!query) {
    const std::string& message = query.error();
    if (message.empty() || message.size() > 200) {
      return "a refusal is empty or longer than a line";
    }
    for (char c : message) {
      auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F || c == '@') {
        return "a refusal holds a control character, non-ASCII or an '@': " + message;
      }
    }
    return "";
  }
  // A query without a module passes.
  if (query->module && !is_module_name(*query->module)) {
    return "an accepted module is not a module's name";
  }
  return broken_target(query->target);
}

}  // namespace zun3::fuzz
