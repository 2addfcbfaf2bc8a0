#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "scenarios.h"

namespace zun3::fake {

struct RawRoute {
  std::string path;
  std::string file;
};

struct DaemonOptions {
  std::string scenario = "healthy";
  std::string host = "127.0.0.1";
  int port = 0;
  double lifetime = 0;          // seconds; 0 means no limit
  double pause = 0.1;           // seconds between trickled pieces
  double request_timeout = 30;  // seconds to read a request head in
  std::vector<RawRoute> routes;
  BodySizes sizes;
  std::string tls_cert;  // https with this chain and key when both are set
  std::string tls_key;
};

struct ParsedOptions {
  DaemonOptions options;
  bool help = false;
  bool version = false;
};

// The command line, or a one-line usage error.
Result<ParsedOptions> parse_options(int argc, char** argv);
std::string help_text();
// "zun3-fake-daemon (zun3-doctor) VERSION" and a line feed.
std::string version_text();

}  // namespace zun3::fake
