#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zun3::fake {

// The first line of a request head, e.g. "GET /status?x HTTP/1.1".
struct RequestLine {
  std::string text;

  // "GET /status?x": what the servers log after "request ", as log_text
  // shows it.
  std::string method_and_target() const;
  // "/status": the target without its query; "" when the line has no target.
  std::string path() const;
};

// Request text as a log shows it: control bytes, DEL, bytes above 0x7F and
// the backslash as \x and two hex digits, so that nothing a client sends can
// act on the terminal the log goes to.
std::string log_text(std::string_view text);

// Reads from the client socket `fd` to the blank line that ends the request
// head and returns the head without that blank line: the request line and the
// header lines, each with its line ending, CRLF or, as HTTP allows, LF alone. Nothing when the
// client leaves first, the head passes 64 KiB, or `wait_ms` milliseconds pass (-1: no limit). Bytes
// after the head are dropped.
std::optional<std::string> read_request_head(int fd, int wait_ms);

// read_request_head, keeping only the request line.
std::optional<RequestLine> read_request(int fd, int wait_ms);

// Sends all of `bytes`; false when the client has gone.
bool send_all(int fd, std::string_view bytes);

// Waits `wait_ms` milliseconds (-1: no limit) while dropping whatever the
// client sends. False as soon as the client has gone, or the socket was shut
// down from this side.
bool client_stays(int fd, int wait_ms);

}  // namespace zun3::fake
