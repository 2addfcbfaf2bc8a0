#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace zun3 {

// The report's JSON layout: two-space indentation, ": " after names, members
// sorted by code point at every depth, pure ASCII with \u escapes, exact
// integers, reals in display form or NaN/Infinity/-Infinity. `indent` is the
// indentation of the line the value starts on; no final line feed.
void write_json(std::string& out, const JsonValue& value, size_t indent = 0);
void write_json_string(std::string& out, std::string_view text);
// A string written in pieces: the opening quote, each piece's escaped text,
// the closing quote. Pieces are cut between code points.
void write_json_string_piece(std::string& out, std::string_view text);

}  // namespace zun3
