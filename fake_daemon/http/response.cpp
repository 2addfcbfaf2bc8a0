/*
 * Builds complete HTTP/1.1 responses as strings. Both builders start from head(), which leaves the
 * header block open so that each can add its own body framing and then the blank line that ends
 * the headers.
 */
#include "http/response.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace zun3::fake {
namespace {

std::string head(int status, std::string_view content_type) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
  out += reason_phrase(status);
  out += "\r\nServer: zun3-fake-daemon\r\nContent-Type: ";
  out += content_type;
  out += "\r\nConnection: close\r\n";
  return out;
}

std::string hex(size_t n) {
  // A 64-bit value takes at most 16 hex digits, which fit here with the terminator.
  char digits[20];
  int length = std::snprintf(digits, sizeof digits, "%zx", n);
  return std::string(digits, static_cast<size_t>(length));
}

}  // namespace

std::string_view reason_phrase(int status) {
  static constexpr std::array<std::pair<int, std::string_view>, 8> kPhrases{{
      {200, "OK"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {307, "Temporary Redirect"},
      {400, "Bad Request"},
      {404, "Not Found"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
  }};
  for (const auto& [code, phrase] : kPhrases) {
    if (code == status) {
      return phrase;
    }
  }
  return "Unknown";
}

std::string response_with_length(int status, std::string_view content_type, std::string_view body,
                                 std::string_view extra_headers) {
  std::string out = head(status, content_type);
  out += extra_headers;
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.reserve(out.size() + body.size());
  out += body;
  return out;
}

std::string response_chunked(int status, std::string_view content_type, std::string_view body,
                             size_t chunks) {
  std::string out = head(status, content_type);
  out += "Transfer-Encoding: chunked\r\n\r\n";
  // Rounds up so that no more than `chunks` pieces come out: 10 bytes in 4 chunks give 3, 3, 3 and
  // 1. The outer max keeps the step above 0.
  const size_t piece =
      std::max<size_t>(1, (body.size() + chunks - 1) / std::max<size_t>(1, chunks));
  for (size_t at = 0; at < body.size(); at += piece) {
    std::string_view chunk = body.substr(at, piece);
    // The size line is hexadecimal and counts only the data, not the CRLFs: 26 bytes are announced
    // as 1a.
    out += hex(chunk.size()) + "\r\n";
    out += chunk;
    out += "\r\n";
  }
  // A chunk of size 0 ends the body, and is all that an empty body sends.
  out += "0\r\n\r\n";
  return out;
}

}  // namespace zun3::fake
