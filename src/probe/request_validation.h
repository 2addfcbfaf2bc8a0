#pragma once

#include <string>

#include "common/result.h"
#include "probe/probe_session.h"

namespace zun3 {

// What a probe checks before anything is looked up or sent.

// A timeout is a positive number of seconds (+infinity included); anything
// else fails with "Invalid timeout N: it must be a positive number of seconds".
Result<void> check_timeout(double timeout);

// The request for `url` (a base URL with the endpoint's path appended), once
// it is one the probes can send: http or https, no scheme guessed, a host
// named after "//", no query or fragment the path would follow, and no '@'
// after a ':' of an authority that has none (a password cut short by its
// '/', '?' or '#'). A message quoting the URL shows its password as "***".
Result<HttpRequest> check_url(std::string url, double timeout);

}  // namespace zun3
