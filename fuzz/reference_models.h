#pragma once

// Reference models the fuzz properties hold the code against. They read text
// with their own UTF-8 decoder, whitespace set and line splitter rather than
// the ones under test, so a fault there cannot hide itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace zun3::fuzz {

// Input-derived text for a failure line: printable ASCII as is, the rest as
// \xNN, cut after 120 bytes.
std::string shown(std::string_view s);
std::string shown_optional(const std::optional<std::string>& s);

// One code point and where it sits in its text.
struct CodePoint {
  char32_t cp;
  size_t offset;
  size_t length;
};

// The code points of `s`; nullopt when it is not UTF-8 (surrogates count as
// UTF-8 only when `allow_surrogates`: our text's generalised form).
std::optional<std::vector<CodePoint>> code_points(std::string_view s,
                                                  bool allow_surrogates = false);

// repair_utf8 as the Unicode Standard recommends it: each maximal invalid
// subsequence becomes one U+FFFD.
std::string reference_decode(std::string_view bytes);

bool is_line_break(char32_t cp);

// metric_label_value as its comment describes it, one line at a time.
std::optional<std::string> reference_label(std::string_view body, std::string_view metric,
                                           std::string_view label);

// Digits as the reader keeps an integer: no leading zero, no "-0".
bool is_canonical_integer(std::string_view digits);

// The reader's value of `bytes` (repaired first), when it is JSON.
std::optional<JsonValue> parsed(std::string_view bytes);

// write_json's text of `v`.
std::string written(const JsonValue& v, size_t indent = 0);

}  // namespace zun3::fuzz
