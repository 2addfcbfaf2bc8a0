#pragma once

#include <array>
#include <string_view>

#include "json/document.h"
#include "json/value.h"
#include "probe/fetch_result.h"

namespace zun3 {

// False for absent, null, false, 0, 0.0, -0.0, "", [] and {}; true otherwise
// (NaN and the strings "0" and "false" included).
bool is_truthy(const JsonValue* value);

// The daemon's answers as the checks read them. A document is the probe's
// JSON answer when that is a truthy object, else empty: a failed probe, a
// falsy answer and an answer that is not an object all have no members.
struct Documents {
  const JsonDocument* status = nullptr;  // nullptr: no members
  const JsonDocument* health = nullptr;
  const JsonDocument* contract = nullptr;
  std::string_view metrics;  // the /metrics body, empty when the probe failed
};

Documents documents_of(const FetchResult& status, const FetchResult& health,
                       const FetchResult& contract, const FetchResult& metrics);

// The seven summary values; nullptr is absent, and a null member reads as
// absent too.
struct Summary {
  const JsonValue* status_version = nullptr;
  const JsonValue* contract_version = nullptr;
  const JsonValue* mode = nullptr;
  const JsonValue* safe_to_consume = nullptr;
  const JsonValue* reason = nullptr;
  const JsonValue* config_present = nullptr;
  const JsonValue* api_key_present = nullptr;
};

// A summary value with its name.
struct SummaryField {
  std::string_view name;
  const JsonValue* value;
};

// The seven summary values, named, in the order the text report shows them.
inline std::array<SummaryField, 7> summary_fields(const Summary& s) {
  return {{
      {"status_version", s.status_version},
      {"contract_version", s.contract_version},
      {"mode", s.mode},
      {"safe_to_consume", s.safe_to_consume},
      {"reason", s.reason},
      {"config_present", s.config_present},
      {"api_key_present", s.api_key_present},
  }};
}

// The three summary values that name what the daemon runs, as the plugin's
// line and the textfile's daemon_info show them: its version, its contract's
// version and its mode.
inline std::array<SummaryField, 3> identity_fields(const Summary& s) {
  return {{
      {"status_version", s.status_version},
      {"contract_version", s.contract_version},
      {"mode", s.mode},
  }};
}

// config_present and api_key_present come from /status when it has the
// member at all (null included), else from /health.
Summary take_summary(const Documents& documents);

}  // namespace zun3
