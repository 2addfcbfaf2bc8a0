#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zun3::fake {

inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kMetricsType = "text/plain; version=0.0.4; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// What every server here answers for a path it does not know, with status 404.
inline constexpr std::string_view kNotFoundBody = "not found\n";

// "OK", "Not Found", ...; "Unknown" for codes no server here sends.
std::string_view reason_phrase(int status);

// A complete HTTP/1.1 response with Content-Length and "Connection: close".
// `extra_headers` are whole lines, each ending in CRLF, placed after the
// standard ones.
std::string response_with_length(int status, std::string_view content_type, std::string_view body,
                                 std::string_view extra_headers = {});

// The same body with "Transfer-Encoding: chunked", split into `chunks` pieces
// (fewer when the body is shorter than that).
std::string response_chunked(int status, std::string_view content_type, std::string_view body,
                             size_t chunks);

}  // namespace zun3::fake
