#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_daemon_child.h"
#include "support/loopback.h"
#include "support/raw_server.h"
#include "support/temp_dir.h"

namespace zun3::e2e {

// The server a case runs the doctor against.
struct Daemon {
  // The fake daemon's scenario; "" (with no routes and no raw replies) when
  // nothing listens.
  std::string scenario = "healthy";
  std::vector<std::string> args;              // more fake daemon options
  std::map<std::string, std::string> routes;  // path -> raw response of the fake daemon
  std::map<std::string, RawReply> raw;        // when set, a RawServer answers instead
  bool ipv6 = false;                          // the fake daemon on [::1]
};

// Whether this machine can bind the IPv6 loopback address.
bool has_ipv6_loopback();

// Whichever server a case asks for, running for the test.
class Target {
 public:
  explicit Target(const Daemon& d);

  bool ok() const { return ok_; }
  const std::string& url() const { return url_; }
  int port() const { return port_; }

  // Stops the server; its request lines.
  std::vector<std::string> requests();

 private:
  TempDir dir_;
  std::optional<FakeDaemon> fake_;
  std::optional<RawServer> raw_;
  std::optional<RefusingPort> refusing_;  // when nothing listens
  bool ok_ = false;
  std::string url_;
  int port_ = 0;
};

// `text` with "{url}" and "{port}" replaced by the target's.
std::string fill(std::string text, const Target& target);

}  // namespace zun3::e2e
