#include "plugin/plugin_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "checks/display_text.h"
#include "common/utf8.h"

namespace zun3 {
namespace {

bool stays_as_is(char32_t cp) {
  if (cp < 0x80) {
    return cp >= 0x20 && cp < 0x7F && cp != '|' && cp != ';';
  }
  return !is_hidden_code_point(cp);
}

}  // namespace

std::string plugin_text(std::string_view text, size_t max_bytes) {
  constexpr std::string_view kCut = "...";
  max_bytes = std::max(max_bytes, kCut.size());
  std::string out;
  // Where the text is cut should it run past max_bytes: the end of the last
  // piece that leaves room for the "...".
  size_t cut = std::string::npos;
  size_t pos = 0;
  std::string piece;
  while (pos < text.size()) {
    char32_t cp = next_code_point(text, pos);
    piece.clear();
    if (cp == '\n') {
      piece = "\\n";
    } else if (cp == '\r') {
      piece = "\\r";
    } else if (cp == '\t') {
      piece = "\\t";
    } else if (stays_as_is(cp)) {
      // Also a byte that starts no UTF-8 sequence, which reads as U+FFFD.
      append_utf8(piece, cp);
    } else {
      append_escape(piece, cp);
    }
    if (cut == std::string::npos && out.size() + piece.size() > max_bytes - kCut.size()) {
      cut = out.size();
    }
    out += piece;
    if (out.size() > max_bytes) {
      out.resize(cut);
      out += kCut;
      return out;
    }
  }
  return out;
}

std::string amount_text(double value) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buffer, end) : "0";
}

std::string days_text(double days) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", days);
  return text;
}

}  // namespace zun3
