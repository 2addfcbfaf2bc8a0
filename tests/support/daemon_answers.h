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

// A redirect that closes its connection, so each hop is a new one.
std::string redirect(int status, std::string_view location);

// RawServer replies: `script(type, body)` for each healthy endpoint.
template <typename Script>
std::map<std::string, RawReply> every_endpoint(Script script) {
  std::map<std::string, RawReply> replies;
  for (const fake::HealthyAnswer& answer : fake::healthy_answers()) {
    replies[std::string(answer.path)] = script(answer.content_type, answer.body);
  }
  return replies;
}

// A healthy daemon's bodies for a TlsServer: each under its endpoint's name
// without the slash.
std::map<std::string, std::string> healthy_files();

// `bytes` sent at once, then the connection ends as `end` says.
RawReply whole(std::string bytes, RawEnd end = RawEnd::close);

// A 200 response whose header goes out at once and each half of the body
// after `pause` seconds.
RawReply trickled(std::string_view type, std::string_view body, double pause);

// `count` header lines "X-Filler: N".
std::string many_headers(int count);

// `count` arrays, one inside the other, around `inner`.
std::string nested_arrays(size_t count, std::string_view inner = "");

// `count` objects, one inside the other, around null.
std::string nested_objects(size_t count);

}  // namespace zun3::e2e
