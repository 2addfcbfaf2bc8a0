#include "cli/terminal_text.h"

#include "common/utf8.h"

namespace zun3 {
namespace {

// The Unicode Bidi_Control set.
bool is_bidi_control(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

bool acts_on_terminal(char32_t cp) {
  if (cp == '\n' || cp == '\t') {
    return false;
  }
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || is_bidi_control(cp);
}

}  // namespace

std::string escape_terminal_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    size_t start = pos;
    char32_t cp = next_code_point(text, pos);
    // A byte that starts no UTF-8 sequence reads as U+FFFD and is kept.
    if (!acts_on_terminal(cp)) {
      out.append(text, start, pos - start);
    } else if (cp == '\r') {
      out.append("\\r");
    } else {
      append_escape(out, cp);
    }
  }
  return out;
}

}  // namespace zun3
