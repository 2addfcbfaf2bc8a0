#pragma once

#include <string>
#include <string_view>

namespace zun3 {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Turns bytes into valid UTF-8: each maximal invalid subsequence becomes one
// U+FFFD, as the Unicode Standard recommends. Valid input is returned as it
// is, without a copy.
std::string repair_utf8(std::string bytes);

// Appends the UTF-8 form of a code point. Surrogates (U+D800..U+DFFF) are
// written in their three-byte generalised form, which is how our text keeps
// a lone surrogate from a JSON escape.
void append_utf8(std::string& out, char32_t cp);

// Reads one code point of our text (UTF-8, lone surrogates allowed) at `pos`
// and advances `pos`. A byte that starts no valid sequence reads as U+FFFD
// and advances by one; text we made never holds one.
char32_t next_code_point(std::string_view text, size_t& pos);

// Reads the code point that ends right before `end` and moves `end` back.
char32_t previous_code_point(std::string_view text, size_t& end);

inline bool is_surrogate(char32_t cp) {
  return cp >= 0xD800 && cp <= 0xDFFF;
}

// Whether `cp` is one no terminal or monitor should be given as it is: a
// control or format character (bidirectional controls included), a
// surrogate, private use, unassigned, or a line or paragraph separator.
bool is_hidden_code_point(char32_t cp);

// Appends the escape that stands for a character that is not printable:
// \x and two hex digits below U+0100, \u and four below U+10000, else \U and
// eight, all lower case.
void append_escape(std::string& out, char32_t cp);

// The text as strict UTF-8 for writing out: every lone surrogate becomes U+FFFD.
std::string to_output_utf8(std::string_view text);
// to_output_utf8 in place: text that is strict UTF-8 already stays as it
// is, without a copy.
void make_output_utf8(std::string& text);

}  // namespace zun3
