#pragma once

#include <string_view>

namespace zun3 {

// The first line of an answer as the probes read it. It is a status line
// when it has "HTTP/" in capitals, one digit, '.', one digit, a space, three
// digits, then the line's end or a space and any reason; or when it is one of
// the "HTTP/2 NNN" and "HTTP/3 NNN" lines the HTTP client writes for those
// protocols.
struct StatusLine {
  bool ok = false;
  int code = 0;                // when ok
  std::string_view problem{};  // when not: why, in a few words
};

// `line` comes without its line ending.
StatusLine read_status_line(std::string_view line);

// The status code of a status line, or 0.
int status_line_code(std::string_view line);

}  // namespace zun3
