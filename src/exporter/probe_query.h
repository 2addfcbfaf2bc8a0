#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zun3 {

// The parameters of a /probe request.
struct ProbeQuery {
  std::string target;
  std::optional<std::string> module;
  bool debug = false;
};

// Reads a /probe query string (without its '?'): `target` once, `module` and
// `debug` at most once, percent-decoded. A failure is one line.
Result<ProbeQuery> parse_probe_query(std::string_view query);

}  // namespace zun3
