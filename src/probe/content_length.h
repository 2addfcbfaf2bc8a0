#pragma once

#include <cstdint>
#include <string_view>

namespace zun3 {

// The value of a Content-Length field as the probes read it: one decimal
// number that a signed 64-bit count holds, or a comma-separated list of
// numbers that are all the same, with optional spaces and tabs around each.
// Anything else frames no body: the answer is malformed.
struct ContentLength {
  bool ok = false;
  std::int64_t length = 0;     // when ok
  std::string_view problem{};  // when not: why, in a few words
};

// `value` is the field's value, after the ':' and without the line ending.
ContentLength read_content_length(std::string_view value);

// Whether a header line's field name is Content-Length, in any case: the
// line starts with "Content-Length:", its value after that ':'.
bool is_content_length_line(std::string_view line);

}  // namespace zun3
