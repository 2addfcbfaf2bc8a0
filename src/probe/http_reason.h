#pragma once

#include <string_view>

namespace zun3 {

// The standard reason phrase of an HTTP status code, or "" when it has none.
std::string_view standard_reason_phrase(long code);

}  // namespace zun3
