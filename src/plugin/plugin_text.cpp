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

constexpr std::string_view kCut = "...";

// The bytes of the escape starting at `shown[at]`, or 0 when none does.
size_t escape_length(std::string_view shown, size_t at) {
  if (shown[at] != '\\' || at + 1 >= shown.size()) {
    return 0;
  }
  switch (shown[at + 1]) {
    case 'n':
    case 'r':
    case 't': return 2;
    case 'x': return 4;
    case 'u': return 6;
    case 'U': return 10;
  }
  return 0;
}

}  // namespace

std::string plugin_text(std::string_view text, size_t max_bytes) {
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

std::string cut_shown(std::string_view shown, size_t max_bytes) {
  if (shown.size() <= max_bytes) {
    return std::string(shown);
  }
  max_bytes = std::max(max_bytes, kCut.size());
  size_t cut = max_bytes - kCut.size();
  // Not inside a character: back to the start of the one the cut falls in.
  while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  // Not inside an escape: back to its backslash.
  for (size_t at = cut >= 9 ? cut - 9 : 0; at < cut; ++at) {
    if (size_t length = escape_length(shown, at); length > 0 && at + length > cut) {
      cut = at;
      break;
    }
  }
  return std::string(shown.substr(0, cut)) + std::string(kCut);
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
