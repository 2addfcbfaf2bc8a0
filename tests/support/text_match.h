#pragma once

#include <string>
#include <string_view>

namespace zun3::e2e {

// Whether `text` is `pattern`, each '*' in it matching any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether `text` is `shape` with each '9' standing for any ASCII digit.
bool matches_shape(const std::string& text, const std::string& shape);

// Whether one of the lines of `text` is `wanted`.
bool has_line(const std::string& text, const std::string& wanted);

// Whether one of the lines of `text` matches the glob `pattern`.
bool has_matching_line(const std::string& text, const std::string& pattern);

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_utf8(std::string_view text);

// At most the first 3000 bytes, for failure messages.
std::string head(const std::string& text);

}  // namespace zun3::e2e
