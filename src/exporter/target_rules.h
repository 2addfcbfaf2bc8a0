#pragma once

#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "exporter/networks.h"

namespace zun3 {

// The targets a configuration allows: `urls`, base-URL prefixes a target must
// fall under, and `networks`, where every connection of a run must go.
// A list given empty allows nothing; a list not given allows everything.
//
// A URL prefix is http or https, a host, an optional port and an optional
// path: "https://zun3.internal/", "http://10.0.0.5:9095",
// "https://*.zun3.internal/zun3/". A target falls under it when, parsed and
// normalised both (with libcurl's URL parser, as the probes parse it),
//   - the schemes are the same;
//   - the hosts are the same name (case ignored, a final dot ignored) or
//     address (IPv4 in dotted decimal whatever its spelling, IPv6 in its
//     usual form, an IPv4-mapped IPv6 address as its IPv4 address), or the
//     prefix's host is "*.DOMAIN" and the target's is a name inside DOMAIN,
//     one label or more below it (an address never is);
//   - the ports are the same, a missing one being its scheme's (80, 443);
//   - the prefix's path segments begin the target's, each compared
//     percent-decoded, trailing slashes ignored ("/zun3" covers "/zun3",
//     "/zun3/" and "/zun3/a", not "/zun3x").
// A target that could be read two ways is refused whatever the rules: one
// carrying credentials, a query or a fragment, a zone id, a host neither an
// ASCII name nor an address, a path segment that decodes to "." or "..", or
// holds '/', '\' or a control character.
class TargetRules {
 public:
  TargetRules() = default;

  // Each list as given, or none; fails naming the first bad entry.
  static Result<TargetRules> parse(std::optional<std::vector<std::string>> urls,
                                   std::optional<std::vector<std::string>> networks);

  // Why `base_url` may not be probed, in one line that names the rule it
  // failed, without quoting the target; nullopt when the urls rule allows it
  // or there is no urls list.
  std::optional<std::string> refusal(std::string_view base_url) const;

  // Whether a connection to the address is allowed: true without a networks
  // list, else when it is inside one of the networks.
  bool allows_address(const sockaddr* address, socklen_t length) const;

  // With neither list the exporter refuses to start, unless told to allow
  // any target.
  bool has_urls() const { return urls_.has_value(); }
  bool has_networks() const { return networks_.has_value(); }

  // The lists as given, for showing the configuration in force.
  const std::optional<std::vector<std::string>>& urls() const { return urls_; }
  const std::optional<std::vector<std::string>>& networks() const { return networks_; }

  // A prefix or a target as the rules compare them, parsed and normalised.
  struct Parsed {
    std::string scheme;
    std::string host;  // lower case, no final dot; an address in its usual form
    bool host_is_address = false;
    bool wildcard = false;  // host is the DOMAIN of "*.DOMAIN"
    long port = 0;
    std::vector<std::string> segments;  // decoded, without trailing empty ones
  };

 private:
  std::optional<std::vector<std::string>> urls_;
  std::optional<std::vector<std::string>> networks_;
  std::vector<Parsed> prefixes_;
  NetworkList allowed_networks_;
};

}  // namespace zun3
