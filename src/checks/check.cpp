#include "checks/check.h"

#include <algorithm>

#include "checks/display_text.h"
#include "common/whitespace.h"

namespace zun3 {

std::string_view status_word(CheckStatus status) {
  switch (status) {
    case CheckStatus::pass: return "PASS";
    case CheckStatus::warn: return "WARN";
    case CheckStatus::fail: return "FAIL";
  }
  // Reached only by a value outside the enumerators, which is then reported as a failure.
  return "FAIL";
}

void add_check(CheckList& checks, std::string name, CheckStatus status, DetailText detail) {
  checks.push_back({std::move(name), status, std::move(detail)});
}

void add_endpoint_check(CheckList& checks, std::string_view path, const FetchResult& result) {
  std::string detail = "HTTP " + display_text(result.status) + " ";
  if (result.error) {
    detail += *result.error;
  }
  // Without an error the text is "HTTP 200 ", so trimming removes the space left at its end.
  add_check(checks, std::string(path), result.ok() ? CheckStatus::pass : CheckStatus::fail,
            std::string(trim_whitespace(detail)));
}

}  // namespace zun3
