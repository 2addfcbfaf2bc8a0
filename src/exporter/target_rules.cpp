/*
 * Decides whether a target URL, and later the address it leads to, is one the configuration
 * allows. parse_url brings configured prefixes and requested targets to the same form (scheme,
 * host, port, decoded path segments), so that different spellings of one place compare equal. What
 * has no single clear reading is refused rather than compared. TargetRules::parse prepares the
 * prefixes and networks once; refusal and allows_address then only read them.
 */
#include "exporter/target_rules.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "common/url_password.h"
#include "exporter/yaml_reading.h"

namespace zun3 {
namespace {

// How many prefixes a refusal names before "and N more".
constexpr size_t kPrefixesNamed = 3;

// A placeholder label for the '*' of a wildcard prefix, which libcurl's
// parser would refuse.
constexpr std::string_view kWildcardLabel = "zun3-wildcard";

struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

// libcurl allocates the text, so it is copied and given back with curl_free. A part the URL lacks
// gives nullopt.
std::optional<std::string> url_part(CURLU* url, CURLUPart what, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, what, &text, flags) != CURLUE_OK || text == nullptr) {
    return std::nullopt;
  }
  std::string part(text);
  curl_free(text);
  return part;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A path segment percent-decoded, or nullopt when its encoding is broken or
// what it decodes to could be read another way by the daemon's server.
std::optional<std::string> decoded_segment(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      // Two characters have to follow the '%': "%4" is refused, while "%41" goes on to 4 * 16 + 1
      // = 65, an 'A'.
      if (i + 2 >= raw.size()) {
        return std::nullopt;
      }
      int high = hex_digit(raw[i + 1]);
      int low = hex_digit(raw[i + 2]);
      if (high < 0 || low < 0) {
        return std::nullopt;
      }
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    auto byte = static_cast<unsigned char>(c);
    // The path was already split at '/', so one found here was written as %2F. Bytes from 0x80 up
    // pass unchanged.
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
      return std::nullopt;
    }
    out += c;
  }
  // Tested on the decoded text, so "%2e%2e" is caught as well as "..".
  if (out == "." || out == "..") {
    return std::nullopt;
  }
  return out;
}

// Upper case is missing because normalise_host lowers the host before it asks.
bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool all_digits(std::string_view label) {
  return !label.empty() && std::ranges::all_of(label, [](char c) { return c >= '0' && c <= '9'; });
}

// The host as the rules compare it: `host` is libcurl's, percent-decoded.
// An address in its usual form, or a lower-case name of non-empty labels
// without its final dot; nullopt for anything else. A name whose last label
// is a number is an address in some spelling or nothing.
bool normalise_host(std::string host, TargetRules::Parsed& parsed) {
  std::ranges::transform(host, host.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  char text[INET6_ADDRSTRLEN] = {};
  if (host.starts_with('[') && host.ends_with(']')) {
    std::string inner = host.substr(1, host.size() - 2);
    in6_addr v6{};
    if (inet_pton(AF_INET6, inner.c_str(), &v6) != 1) {
      return false;
    }
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    parsed.host = text;
    parsed.host_is_address = true;
    return true;
  }
  if (host.ends_with('.')) {
    host.pop_back();
  }
  in_addr v4{};
  // inet_aton takes every spelling an address has ("127.1", "0x7f000001").
  if (inet_aton(host.c_str(), &v4) == 1) {
    inet_ntop(AF_INET, &v4, text, sizeof text);
    parsed.host = text;
    parsed.host_is_address = true;
    return true;
  }
  if (host.empty() || host.starts_with('.') || host.find("..") != std::string::npos ||
      !std::ranges::all_of(host, [](char c) { return is_name_byte(c) || c == '.'; })) {
    return false;
  }
  // Without a dot rfind gives npos, and npos + 1 is 0, so a single label is its own last label.
  // "1.2.3.4.5" is no address to inet_aton and is refused here for its last label, "5".
  std::string_view last = std::string_view(host).substr(host.rfind('.') + 1);
  if (all_digits(last) || last.starts_with("0x")) {
    return false;
  }
  parsed.host = std::move(host);
  return true;
}

// Parses `text` as the rules compare URLs; `what` ("the target", "the URL
// prefix") starts a failure's line. A wildcard host is taken when `wildcard`.
Result<TargetRules::Parsed> parse_url(std::string_view text, std::string_view what, bool wildcard) {
  auto refused = [what](std::string_view why) {
    return Failure{std::string(what) + " " + std::string(why)};
  };
  std::string url(text);
  size_t authority = url.find("://");
  if (authority == std::string::npos || !std::ranges::all_of(url.substr(0, authority), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      })) {
    return refused("is not a URL: expected http:// or https:// and a host");
  }
  authority += 3;
  if (password_range(url)) {
    return refused("carries credentials");
  }
  if (url.find_first_of("?#") != std::string::npos) {
    return refused("has a query or a fragment");
  }
  bool starred = wildcard && url.compare(authority, 2, "*.") == 0;
  if (starred) {
    url.replace(authority, 1, kWildcardLabel);
  }
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) {
    return Failure{"out of memory"};
  }
  if (CURLUcode uc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0)) {
    return refused("is not a URL: " + std::string(curl_url_strerror(uc)));
  }
  TargetRules::Parsed parsed;
  parsed.scheme = url_part(handle.get(), CURLUPART_SCHEME).value_or("");
  if (parsed.scheme != "http" && parsed.scheme != "https") {
    return refused("has a scheme other than http and https");
  }
  // A user name without a password counts as credentials too.
  if (url_part(handle.get(), CURLUPART_USER) || url_part(handle.get(), CURLUPART_PASSWORD) ||
      url_part(handle.get(), CURLUPART_OPTIONS)) {
    return refused("carries credentials");
  }
  if (url_part(handle.get(), CURLUPART_ZONEID)) {
    return refused("has a zone id in its host");
  }
  std::optional<std::string> host = url_part(handle.get(), CURLUPART_HOST);
  if (!host || !normalise_host(*host, parsed)) {
    return refused("has a host that is neither an ASCII name nor an address");
  }
  if (starred) {
    std::string label = std::string(kWildcardLabel) + ".";
    if (parsed.host_is_address || !parsed.host.starts_with(label)) {
      return refused("has a wildcard over something other than a domain name");
    }
    parsed.host.erase(0, label.size());
    parsed.wildcard = true;
  }
  std::optional<std::string> port = url_part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  parsed.port = port ? std::strtol(port->c_str(), nullptr, 10) : 0;
  std::string path = url_part(handle.get(), CURLUPART_PATH).value_or("/");
  // Final slashes carry no meaning here: "/a/b/" and "/a/b" both give the segments "a" and "b",
  // and "/" gives none, which as a prefix covers every path. An empty segment inside, as in
  // "/a//b", is kept.
  while (path.ends_with('/')) {
    path.pop_back();
  }
  for (size_t start = 1; start <= path.size();) {
    size_t end = std::min(path.find('/', start), path.size());
    std::optional<std::string> segment =
        decoded_segment(std::string_view(path).substr(start, end - start));
    if (!segment) {
      return refused(
          "has a path segment that could be read two ways: '.', '..', an encoded '/' or '\\', "
          "a control character or a broken percent-encoding");
    }
    parsed.segments.push_back(std::move(*segment));
    start = end + 1;
  }
  return parsed;
}

// Compares whole segments, not characters: the prefix path "/api" covers "/api" and "/api/v1" but
// not "/apix". A wildcard over example.com covers "a.example.com" and "a.b.example.com", but
// neither "example.com" itself nor "myexample.com", because the dot has to match.
bool falls_under(const TargetRules::Parsed& target, const TargetRules::Parsed& prefix) {
  if (target.scheme != prefix.scheme || target.port != prefix.port) {
    return false;
  }
  if (prefix.wildcard) {
    if (target.host_is_address || !target.host.ends_with("." + prefix.host)) {
      return false;
    }
  } else if (target.host != prefix.host) {
    return false;
  }
  // The size test has to come first, since std::equal reads as many target segments as the prefix
  // has.
  return prefix.segments.size() <= target.segments.size() &&
         std::equal(prefix.segments.begin(), prefix.segments.end(), target.segments.begin());
}

}  // namespace

// An absent list and an empty one differ: without `urls` no URL is refused, while an empty list
// refuses them all. The first bad entry fails the whole parse, so no partial rules come out.
Result<TargetRules> TargetRules::parse(std::optional<std::vector<std::string>> urls,
                                       std::optional<std::vector<std::string>> networks) {
  TargetRules rules;
  if (urls) {
    for (const std::string& url : *urls) {
      Result<Parsed> prefix = parse_url(url, "URL prefix " + quote_value(hide_password(url)), true);
      if (!prefix) {
        return Failure{prefix.error()};
      }
      rules.prefixes_.push_back(std::move(*prefix));
    }
  }
  if (networks) {
    Result<NetworkList> list = NetworkList::parse(*networks);
    if (!list) {
      return Failure{list.error()};
    }
    rules.allowed_networks_ = std::move(*list);
  }
  // Moved last, as the loops above still read the lists. The texts are kept as configured for
  // refusal() to quote.
  rules.urls_ = std::move(urls);
  rules.networks_ = std::move(networks);
  return rules;
}

// nullopt means allowed; a string is the reason for refusing. A target that does not parse is
// refused with the parser's reason, before any prefix is tried.
std::optional<std::string> TargetRules::refusal(std::string_view base_url) const {
  if (!urls_) {
    return std::nullopt;
  }
  Result<Parsed> target = parse_url(base_url, "the target", false);
  if (!target) {
    return target.error();
  }
  for (const Parsed& prefix : prefixes_) {
    if (falls_under(*target, prefix)) {
      return std::nullopt;
    }
  }
  if (urls_->empty()) {
    return "the target is refused: targets.urls is empty";
  }
  std::string named;
  // Five prefixes are told as the first three, then " and 2 more".
  for (size_t i = 0; i < urls_->size() && i < kPrefixesNamed; ++i) {
    named += (i == 0 ? "" : ", ") + (*urls_)[i];
  }
  if (urls_->size() > kPrefixesNamed) {
    named += " and " + std::to_string(urls_->size() - kPrefixesNamed) + " more";
  }
  return "the target is under none of targets.urls: " + named;
}

// Without a network list every address passes; with one, the address has to be in it, whatever the
// URL rules said.
bool TargetRules::allows_address(const sockaddr* address, socklen_t length) const {
  return !networks_ || allowed_networks_.contains(address, length);
}

}  // namespace zun3
