/*
 * Text predicates for the end-to-end tests, plus a shortener for failure messages. The line-based
 * ones split with lines_of() and compare whole lines.
 */
#include "support/text_match.h"

#include <algorithm>
#include <vector>

#include "support/report_lines.h"

namespace zun3::e2e {

bool glob_match(std::string_view pattern, std::string_view text) {
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) {
    return pattern == text;
  }
  // A text shorter than the prefix also fails here, so the remove_prefix(star) below stays in
  // range.
  if (text.substr(0, star) != pattern.substr(0, star)) {
    return false;
  }
  pattern.remove_prefix(star + 1);
  text.remove_prefix(star);
  // Tries each length the star could cover. For "a*c" on "abbc" the rest "c" is tried on "bbc",
  // "bc" and then "c", which matches. The <= also lets the star take all the remaining text.
  for (size_t skip = 0; skip <= text.size(); ++skip) {
    if (glob_match(pattern, text.substr(skip))) {
      return true;
    }
  }
  return false;
}

bool matches_shape(const std::string& text, const std::string& shape) {
  // The size test comes first because std::equal reads as many characters from text as shape has.
  return text.size() == shape.size() &&
         std::equal(shape.begin(), shape.end(), text.begin(), [](char want, char got) {
           return want == '9' ? std::isdigit(static_cast<unsigned char>(got)) != 0 : want == got;
         });
}

bool has_line(const std::string& text, const std::string& wanted) {
  auto lines = lines_of(text);
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

bool has_matching_line(const std::string& text, const std::string& pattern) {
  for (const std::string& line : lines_of(text)) {
    if (glob_match(pattern, line)) {
      return true;
    }
  }
  return false;
}

bool is_utf8(std::string_view text) {
  // Smallest code point allowed for each count of continuation bytes; C0 80 decodes to 0, below
  // 0x80, and is rejected as overlong.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    char32_t cp = b;
    if (b >= 0x80) {
      if ((b & 0xE0) == 0xC0) {
        extra = 1;
      } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
      } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
      } else {
        return false;
      }
      // Keeps the payload bits of the lead byte: five, four or three for one, two or three
      // continuation bytes. E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
      cp = b & (0x3F >> extra);
    }
    // The sequence is cut off by the end of the text.
    if (i + extra >= text.size()) {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) {
        return false;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string head(const std::string& text) {
  return text.size() <= 3000 ? text : text.substr(0, 3000) + "...";
}

}  // namespace zun3::e2e
