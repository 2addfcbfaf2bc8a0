#pragma once

#include <string_view>

namespace zun3 {

// The Unicode whitespace set used for trimming: ASCII space, tab, LF, VT, FF,
// CR, U+001C..U+001F, U+0085, U+00A0, the other space separators, U+2028 and
// U+2029.
bool is_whitespace(char32_t cp);

// `text` without whitespace at either end (a view into `text`).
std::string_view trim_whitespace(std::string_view text);

}  // namespace zun3
