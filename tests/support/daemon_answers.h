#pragma once

#include <map>
#include <string>
#include <string_view>

#include "http/bodies.h"
#include "http/response.h"
#include "support/raw_server.h"

namespace zun3::e2e {

// A complete 200 response carrying `body`, for the fake daemon's --route.
std::string http_response(std::string_view body, std::string_view type = fake::kJsonType);

std::string metrics_response(std::string_view body);

// A 200 JSON answer with its length given and no "Connection: close", so
// the connection may stay open; `extra` are header lines, each ending in
// CRLF.
std::string answer_with_length(std::string_view body, std::string_view extra = "");

// A healthy daemon's bodies for a TlsServer: each under its endpoint's name
// without the slash.
std::map<std::string, std::string> healthy_files();

// A 200 response whose header goes out at once and each half of the body
// after `pause` seconds.
RawReply trickled(std::string_view type, std::string_view body, double pause);

}  // namespace zun3::e2e
