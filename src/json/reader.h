#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace zun3 {

// Arrays and objects nested deeper than this are a parse failure.
inline constexpr size_t kMaxJsonDepth = 10000;

// Reads one JSON document in the daemon's dialect: RFC 8259 plus the tokens
// NaN, Infinity and -Infinity; lone surrogate escapes are kept; a repeated
// member name keeps the last value at the place of its first occurrence.
// `text` is valid UTF-8. Never recurses. A failure says what and where, on
// one line.
Result<JsonValue> parse_json(std::string_view text);

// Checks `text` as parse_json reads it, with the same failures, and builds
// nothing. When the text is an object, `member_names` (if given) receives
// where each member name's opening quote is, in document order, repeats
// included.
Result<void> check_json(std::string_view text, std::vector<size_t>* member_names = nullptr);

// The value, or the decoded string, that starts at `pos` (after any
// whitespace) in a text that check_json accepted. json_string_at moves `pos`
// past the string's closing quote.
JsonValue json_value_at(std::string_view text, size_t pos);
std::string json_string_at(std::string_view text, size_t& pos);

}  // namespace zun3
