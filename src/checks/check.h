#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/detail_text.h"
#include "probe/fetch_result.h"

namespace zun3 {

enum class CheckStatus { pass, warn, fail };

// "PASS", "WARN" or "FAIL".
std::string_view status_word(CheckStatus status);

struct Check {
  std::string name;
  CheckStatus status;
  DetailText detail;
};

using CheckList = std::vector<Check>;

void add_check(CheckList& checks, std::string name, CheckStatus status, DetailText detail);

// Appends the check named by `path`: PASS with "HTTP <code>" when the probe
// answered, else FAIL with "HTTP None <error>".
void add_endpoint_check(CheckList& checks, std::string_view path, const FetchResult& result);

}  // namespace zun3
