#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "probe/probe_failure.h"

namespace zun3 {

// What the callbacks see of one exchange.
struct Exchange {
  CURL* easy = nullptr;
  const std::function<void(std::string_view)>* sink = nullptr;
  std::string body;
  size_t received = 0;      // body bytes so far
  std::string status_line;  // the last one seen, without its line ending
  // The next header line starts an answer: no other line has come yet, or
  // the latest one ended a header block.
  bool at_answer_start = true;
  bool interim = false;  // the latest status line is a 1xx other than 101
  // The blank line that ends the final answer's header block has come.
  bool header_complete = false;
  // The Content-Length of the answer whose header block is being read.
  std::optional<std::int64_t> content_length;
  // aborted: why a status line or a Content-Length is refused
  std::optional<std::string> malformed;
  bool reserved = false;
  bool refused_status = false;  // aborted: the final status is not 2xx
  bool out_of_memory = false;   // aborted: the body does not fit in memory

  // Every header line passes through here, with its line ending; false
  // stops the transfer.
  bool take_header_line(std::string_view line);
  // A header line of the answer whose header block is being read; false
  // stops the transfer.
  bool take_field_line(std::string_view line);
  // Every body byte passes through here; false stops the transfer.
  bool take_body(const char* data, size_t size);

  // What the callbacks refused, with its cause, `code` being the answer's
  // status code: a body beyond memory (other), a status line or a
  // Content-Length refused (protocol), a final status outside 200-299
  // (http_status). Nothing when they refused nothing.
  std::optional<ProbeFailure> refusal(long code) const;
};

bool is_success(long code);

// The HTTP client's header and body callbacks; `user` is the Exchange.
size_t on_header(char* data, size_t size, size_t count, void* user);
size_t on_body(char* data, size_t size, size_t count, void* user);

}  // namespace zun3
