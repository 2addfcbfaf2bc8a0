#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zun3 {

// The longest target a probe is asked for, in bytes once decoded.
inline constexpr size_t kMaxTargetBytes = 4096;

// What GET /probe is asked: the target's base URL, the module by name, and
// whether to answer with the run's report as well.
struct ProbeQuery {
  std::string target;
  std::optional<std::string> module;
  bool debug = false;
};

// Reads the query (what follows '?'): "target=URL[&module=NAME][&debug=true]",
// percent-encoded, '+' a space, each parameter given at most once and no
// other. The target is an http or https base URL the probes can send, with a
// host and no query or fragment, of at most kMaxTargetBytes of printable
// ASCII, without credentials in any spelling; a module name is one a
// configuration may hold (exporter_config.h); debug is "true" or "false".
// A refusal is one line for a 400 answer that never quotes the target:
// whatever it holds may be a password.
Result<ProbeQuery> parse_probe_query(std::string_view query);

}  // namespace zun3
