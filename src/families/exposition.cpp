/*
 * Builds the pieces gauge families are written with: header lines, numbers and label values.
 * Bounding and quoting are separate steps, and a caller that needs both bounds first, so that no
 * escape is cut in two.
 */
#include "families/exposition.h"

#include <array>
#include <charconv>

#include "common/utf8.h"

namespace zun3 {

void append_gauge_header(std::string& out, std::string_view name, std::string_view help) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" gauge\n");
}

std::string sample_value(double value) {
  std::array<char, 32> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), end);
}

std::string bounded_label_value(std::string_view text) {
  constexpr std::string_view kCut = "...";
  if (text.size() <= kMaxLabelValue) {
    return std::string(text);
  }
  // For a longer text the end starts at 128 - 3 = 125. When text[125] is a continuation byte,
  // stepping back drops its whole character, so the result can come out shorter than 128 bytes.
  size_t end = kMaxLabelValue - kCut.size();
  // Back to the start of the character the bound falls in.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return std::string(text.substr(0, end)) + std::string(kCut);
}

std::string quoted_label_value(std::string_view text) {
  std::string out = "\"";
  for (char c : to_output_utf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace zun3
