#pragma once

#include <string>
#include <string_view>

namespace zun3 {

// The text with every character that would act on a terminal written as an
// escape, spelled as in the quoted form of display text: CR as \r; the other
// C0 controls but line feed and tab, DEL and the C1 controls (U+0080..U+009F)
// as \x and two hex digits; the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069) as \u and four. Everything else, line feeds
// and tabs included, stays as it is.
std::string escape_terminal_controls(std::string_view text);

}  // namespace zun3
