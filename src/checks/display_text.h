#pragma once

#include <optional>
#include <string>

#include "common/utf8.h"
#include "json/value.h"

namespace zun3 {

// The text form of a value in details and in the text report: None, True,
// False, exact integers, shortest round-trip reals (1.0, 1e+16, -0.0, inf,
// nan), strings as they are, arrays and objects with their strings quoted and
// escaped. A null pointer is an absent value.
std::string display_text(const JsonValue* value);
std::string display_text(const std::optional<std::string>& label);
std::string display_text(const std::optional<int>& status);

}  // namespace zun3
