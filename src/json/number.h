#pragma once

#include <string>

namespace zun3 {

// The shortest decimal text that reads back as `d`: positional from 1e-4 up
// to 1e16 with at least one digit after the point (2.0, 0.0001), scientific
// beyond with a signed exponent of at least two digits (1e+16, 1.5e-05);
// -0.0, inf, -inf and nan for the special values.
std::string format_real(double d);

}  // namespace zun3
