/*
 * Runs the daemon from the command line: it checks the options and address, prepares the replies
 * and the optional TLS setup, and only then starts the server. Bad options, addresses, route files
 * or TLS files exit with 2, a server failure with 1.
 */
#include <cstdio>
#include <fstream>
#include <iterator>

#include "listen_address.h"
#include "options.h"
#include "scenarios.h"
#include "server.h"
#include "tls_front.h"

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "usage: zun3-fake-daemon [options]\nzun3-fake-daemon: error: %s\n",
               message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zun3::fake;
  using zun3::Result;
  Result<ParsedOptions> parsed = parse_options(argc, argv);
  if (!parsed) {
    return usage_error(parsed.error());
  }
  // Help wins when both --help and --version are given.
  if (parsed->help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (parsed->version) {
    std::fputs(version_text().c_str(), stdout);
    return 0;
  }
  const DaemonOptions& options = parsed->options;

  Result<ListenAddress> address = loopback_address(options.host, options.port);
  if (!address) {
    return usage_error(address.error());
  }

  ResponseTable responses = build_responses(options.scenario, options.sizes);
  for (const RawRoute& route : options.routes) {
    auto bytes = read_file(route.file);
    if (!bytes) {
      return usage_error("cannot read " + route.file);
    }
    // Coming after build_responses(), a route replaces the scenario's reply for its path, and a
    // later route replaces an earlier one for the same path. It is marked whole whatever the
    // scenario's delivery.
    responses.by_path.insert_or_assign(route.path, Reply{Delivery::whole, std::move(*bytes)});
  }

  std::optional<TlsFront> tls;
  if (!options.tls_cert.empty()) {
    Result<TlsFront> loaded = TlsFront::load(options.tls_cert, options.tls_key);
    if (!loaded) {
      return usage_error(loaded.error());
    }
    tls = std::move(*loaded);
  }

  // `settings` points into `tls`, or holds null without a certificate, so `tls` must outlive
  // run_server().
  ServerSettings settings{options.lifetime, options.pause, tls ? &*tls : nullptr};
  if (Result<void> served = run_server(*address, responses, settings); !served) {
    std::fprintf(stderr, "zun3-fake-daemon: %s\n", served.error().c_str());
    return 1;
  }
  return 0;
}
