#include "support/target.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "support/loopback.h"

namespace zun3::e2e {

bool has_ipv6_loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  // The port is left at zero, so the kernel picks a free one and a port already in use cannot make
  // this fail.
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

Target::Target(const Daemon& d) {
  if (!d.raw.empty()) {
    raw_.emplace(d.raw);
    ok_ = raw_->ok();
    url_ = raw_->url();
    port_ = raw_->port();
    return;
  }
  if (d.scenario.empty() && d.routes.empty()) {
    refusing_.emplace();
    port_ = refusing_->port();
    url_ = refusing_->url();
    ok_ = port_ != 0;
    return;
  }
  std::vector<std::string> args = d.args;
  int n = 0;
  for (const auto& [path, bytes] : d.routes) {
    args.push_back("--route");
    args.push_back(path + "=" + dir_.write("route" + std::to_string(n++), bytes));
  }
  if (d.ipv6) {
    args.push_back("--host");
    args.push_back("::1");
  }
  fake_.emplace(d.scenario.empty() ? "healthy" : d.scenario, args);
  ok_ = fake_->ok();
  url_ = fake_->url();
  port_ = fake_->port();
}

std::vector<std::string> Target::requests() {
  if (raw_) {
    return raw_->requests();
  }
  return fake_ ? fake_->requests() : std::vector<std::string>{};
}

std::string fill(std::string text, const Target& target) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"{url}", target.url()},
                            {"{port}", std::to_string(target.port())}}) {
    // The search restarts at the beginning after each replacement, so a value must not contain its
    // own key.
    for (size_t at; (at = text.find(key)) != std::string::npos;) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

}  // namespace zun3::e2e
