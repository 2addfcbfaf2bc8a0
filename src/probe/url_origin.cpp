#include "probe/url_origin.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>
#include <optional>
#include <string>

namespace zun3 {
namespace {

struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string kept(text);
  curl_free(text);
  return kept;
}

struct HostAndPort {
  std::string host;
  std::string port;
};

std::optional<HostAndPort> host_and_port(const char* url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> host = part(parsed.get(), CURLUPART_HOST);
  std::optional<std::string> port = part(parsed.get(), CURLUPART_PORT);
  if (!host || !port) {
    return std::nullopt;
  }
  return HostAndPort{std::move(*host), std::move(*port)};
}

}  // namespace

bool same_host_and_port(const char* a, const char* b) {
  std::optional<HostAndPort> first = host_and_port(a);
  std::optional<HostAndPort> second = host_and_port(b);
  return first && second && strcasecmp(first->host.c_str(), second->host.c_str()) == 0 &&
         first->port == second->port;
}

}  // namespace zun3
