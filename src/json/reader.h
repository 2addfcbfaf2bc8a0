#pragma once

#include <string_view>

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

}  // namespace zun3
