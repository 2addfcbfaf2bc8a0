/*
 * Turns the command line into a running server: options are parsed, the address is checked, the
 * replies are prepared in memory, a TLS identity is loaded if asked for, and then run_server takes
 * over until it ends. Problems found before that point exit with status 2 through usage_error, a
 * failure of the server itself with 1. The replies, the TLS front and the settings are locals of
 * main that run_server uses by reference or pointer, so they must stay alive until it returns.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "listen_address.h"
#include "options.h"
#include "scenarios.h"
#include "server.h"
#include "tls_front.h"

namespace {

// The bytes of the regular file at `path`, or why not. It is opened without
// blocking, so a FIFO or a device is refused rather than read for ever.
zun3::Result<std::string> read_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return zun3::Failure{"cannot read " + path + ": " + std::strerror(errno)};
  }
  struct stat info {};
  // Checked on the descriptor, not the path, so the file tested is the one read below.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return zun3::Failure{"cannot read " + path + ": not a regular file"};
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      // Saved first because close() may overwrite errno.
      int error = errno;
      close(fd);
      return zun3::Failure{"cannot read " + path + ": " + std::strerror(error)};
    }
    if (n == 0) {
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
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
  if (parsed->help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (parsed->version) {
    std::fputs(version_text().c_str(), stdout);
    return 0;
  }
  const DaemonOptions& options = parsed->options;

  // Comes before the bodies are built, so a refused host costs no large allocation.
  Result<ListenAddress> address = loopback_address(options.host, options.port);
  if (!address) {
    return usage_error(address.error());
  }

  // A body size no memory holds is the command line's fault.
  ResponseTable responses;
  try {
    responses = build_responses(options.scenario, options.sizes);
  } catch (const std::exception&) {  // bad_alloc, or length_error past max_size()
    const bool metrics = options.scenario == "big-metrics";
    return usage_error("cannot allocate the " + options.scenario + " scenario's body (" +
                       (metrics ? "--metrics-bytes " : "--status-bytes ") +
                       std::to_string(metrics ? options.sizes.metrics : options.sizes.status) +
                       ")");
  }
  for (const RawRoute& route : options.routes) {
    zun3::Result<std::string> bytes = read_file(route.file);
    if (!bytes) {
      return usage_error(bytes.error());
    }
    // A route replaces the scenario's reply for its path or adds a new path, and the last of
    // several for one path wins. The file goes out whole and as it is, even under a scenario such
    // as hang, so it must hold its own status line and headers.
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

  ServerSettings settings{options.lifetime, options.pause, options.request_timeout,
                          tls ? &*tls : nullptr};
  if (Result<void> served = run_server(*address, responses, settings); !served) {
    std::fprintf(stderr, "zun3-fake-daemon: %s\n", served.error().c_str());
    return 1;
  }
  return 0;
}
