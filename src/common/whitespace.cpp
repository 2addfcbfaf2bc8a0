/*
 * Decides which code points count as whitespace and cuts them from both ends of a text, stepping
 * by whole code points rather than bytes.
 */
#include "common/whitespace.h"

#include "common/utf8.h"

namespace zun3 {

bool is_whitespace(char32_t cp) {
  if (cp < 0x80) {
    return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F);
  }
  switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_whitespace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    if (!is_whitespace(next_code_point(text, next))) {
      break;
    }
    begin = next;
  }
  size_t end = text.size();
  // Stopping at `begin` rather than zero makes text of nothing but whitespace end as an empty
  // view.
  while (end > begin) {
    size_t prev = end;
    if (!is_whitespace(previous_code_point(text, prev))) {
      break;
    }
    end = prev;
  }
  return text.substr(begin, end - begin);
}

}  // namespace zun3
