#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zun3 {

// The wording of what a failed probe says. Each message is one line, valid
// UTF-8, with the password of every URL in it shown as "***".

// What is wrong with the first line of an answer, as the message that fails
// the probe, or nothing when read_status_line accepts it.
std::optional<std::string> status_line_problem(std::string_view line);

// What is wrong with an answer's Content-Length field, as the message that
// fails the probe, or nothing when read_content_length accepts it and no
// earlier Content-Length of the same answer, `earlier`, differs.
std::optional<std::string> content_length_problem(std::string_view value,
                                                  std::optional<std::int64_t> earlier);

// The message for a final status outside 200-299: its reason phrase, or the
// standard one when an HTTP/2 or HTTP/3 answer carries none.
std::string http_error(long code, std::string_view status_line);

// How a transfer ended, as far as its message and its cause depend on it.
struct TransferFailure {
  CURLcode result = CURLE_OK;
  std::string_view text;           // the HTTP client's own message, perhaps with line endings
  bool https_led_to_http = false;  // an https request redirected to plain http
  bool request_sent = false;
  bool header_complete = false;  // the final answer's header block has ended
  // A redirect led to a scheme the request may not follow (https_led_to_http
  // among them).
  bool redirect_refused = false;
  int last_status = 0;  // the code of the last status line read, 0 when none
};

// The message for a transfer the HTTP client ended with an error. What the
// client's own text quotes between single quotes is shown as hide_password
// shows a URL, scheme or not: a proxy setting it could not use is one.
std::string transfer_error(const TransferFailure& failure);

// The message for a probe whose trust files were not read to their end:
// the run's deadline came (`by_deadline`) or its wait of `timeout` seconds
// ran out while `file` (in words: "the trust bundle PATH") was being read.
std::string trust_reading_cut(bool by_deadline, std::string_view file, double timeout);

// Seconds as messages show them: "0.5", "5", "inf".
std::string format_seconds(double seconds);

// `text` with the password of every "scheme://" URL in it shown as
// hide_password shows it. A URL runs to the first space or control
// character; nothing outside the URLs changes.
std::string hide_passwords_in(std::string_view text);

}  // namespace zun3
