/*
 * Splits a Content-Length value at its commas, checks each element strictly and reduces equal ones
 * to a single length; the first bad or differing element ends the reading with its problem.
 */
#include "probe/content_length.h"

#include <limits>

namespace zun3 {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// One element of the list: digits only, within the count's range.
ContentLength read_number(std::string_view digits) {
  if (digits.empty()) {
    return {.problem = "no number"};
  }
  std::int64_t length = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return {.problem = "not a decimal number"};
    }
    int digit = c - '0';
    // Tested before the multiplication, since signed overflow is undefined: after
    // 922337203685477580 a final 7 still fits, an 8 does not.
    if (length > (kMax - digit) / 10) {
      return {.problem = "too large"};
    }
    length = length * 10 + digit;
  }
  return {.ok = true, .length = length};
}

}  // namespace

ContentLength read_content_length(std::string_view value) {
  ContentLength read;
  for (;;) {
    size_t comma = value.find(',');
    ContentLength element = read_number(trimmed(value.substr(0, comma)));
    if (!element.ok) {
      return element;
    }
    // read.ok is false until one element has passed, so the first is compared with nothing.
    // Numbers are compared, not text: "05, 5" gives 5.
    if (read.ok && element.length != read.length) {
      return {.problem = "differing values"};
    }
    read = element;
    if (comma == std::string_view::npos) {
      return read;
    }
    // After a trailing comma the rest is empty, so "5," fails with "no number".
    value.remove_prefix(comma + 1);
  }
}

bool is_content_length_line(std::string_view line) {
  constexpr std::string_view kName = "content-length:";
  // Keeps line[i] below within bounds.
  if (line.size() < kName.size()) {
    return false;
  }
  for (size_t i = 0; i < kName.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != kName[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace zun3
