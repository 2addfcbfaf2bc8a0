#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/raw_server.h"
#include "support/target.h"

namespace zun3::e2e {

// One hostile run: the server, the doctor's options and what must come out.
struct HostileCase {
  std::string name;
  Daemon daemon;
  std::vector<std::string> args = {"--base-url", "{url}"};  // {url} and {port} filled in
  int exit_code = 0;
  std::vector<std::string> lines;  // text report lines, '*' matching any run of characters
  std::vector<std::string> json;   // in the --json report; empty: no --json run
  std::optional<std::vector<std::string>> requests;  // all the server saw
  std::vector<std::string> absent;                   // in no output at all
  std::vector<std::string> env;  // NAME=value settings for the doctor's environment
  double min_seconds = 0;        // bounds on the text run's wall time
  double max_seconds = 30;

  explicit HostileCase(std::string case_name) : name(std::move(case_name)) {}

  HostileCase& scenario(std::string s, std::vector<std::string> options = {}) {
    daemon.scenario = std::move(s);
    daemon.args = std::move(options);
    return *this;
  }
  HostileCase& nothing_listens() { return scenario(""); }
  HostileCase& routes(std::map<std::string, std::string> r) {
    daemon.routes = std::move(r);
    return *this;
  }
  HostileCase& raw(std::map<std::string, RawReply> r) {
    daemon.raw = std::move(r);
    return *this;
  }
  HostileCase& on_ipv6() {
    daemon.ipv6 = true;
    return *this;
  }
  HostileCase& base_url(std::string url) {
    args = {"--base-url", std::move(url)};
    return *this;
  }
  HostileCase& timeout(std::string seconds) {
    args = {"--base-url", "{url}", "--timeout", std::move(seconds)};
    return *this;
  }
  // Every request goes through the target as a proxy, so the target sees any
  // request the doctor makes, whatever host it names, and no name but the
  // proxy's is looked up.
  HostileCase& through_target_as_proxy() {
    env = {"http_proxy={url}", "https_proxy={url}", "all_proxy=", "no_proxy=", "NO_PROXY="};
    return *this;
  }
  HostileCase& fails() {
    exit_code = 2;
    return *this;
  }
  HostileCase& expect(std::vector<std::string> l) {
    lines = std::move(l);
    return *this;
  }
  HostileCase& expect_json(std::vector<std::string> j) {
    json = std::move(j);
    return *this;
  }
  HostileCase& expect_requests(std::vector<std::string> r) {
    requests = std::move(r);
    return *this;
  }
  HostileCase& never_shows(std::vector<std::string> a) {
    absent = std::move(a);
    return *this;
  }
  HostileCase& takes(double min, double max) {
    min_seconds = min;
    max_seconds = max;
    return *this;
  }
};

inline void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace zun3::e2e
