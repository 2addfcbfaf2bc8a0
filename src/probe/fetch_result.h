#pragma once

#include <optional>
#include <string>

#include "json/document.h"

namespace zun3 {

// The outcome of one probe. It succeeded exactly when `error` is absent; a
// successful probe has a status, a failed one keeps no status, body or JSON
// value.
struct FetchResult {
  std::optional<int> status;
  std::string body;  // the whole body, decoded from UTF-8; json_probe moves it into `json`
  std::optional<JsonDocument> json;
  std::optional<std::string> error;  // one line

  bool ok() const { return !error.has_value(); }
};

}  // namespace zun3
