/*
 * Formats a double by taking the shortest scientific digits from std::to_chars and placing the
 * decimal point anew, so the layout is fixed here while the digits still read back exactly.
 */
#include "json/number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zun3 {

std::string format_real(double d) {
  if (std::isnan(d)) {
    return "nan";
  }
  if (std::isinf(d)) {
    return d < 0 ? "-inf" : "inf";
  }
  if (d == 0) {
    return std::signbit(d) ? "-0.0" : "0.0";
  }
  // Shortest round-trip digits and their decimal exponent.
  char sci[64];
  auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string_view text(sci, static_cast<size_t>(res.ptr - sci));
  bool negative = text.front() == '-';
  if (negative) {
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  int exponent = 0;
  // Steps over a plus sign, which std::from_chars does not accept; a minus stays.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      out.append("0.");
      // For 0.00015 the digits are 15 and the exponent -4, so three zeros go in after the point.
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out.append(digits);
    } else if (static_cast<size_t>(exponent) + 1 >= digits.size()) {
      out.append(digits);
      // For 1200 the digits are 12 and the exponent 3, so 4 - 2 = 2 zeros fill up the integer
      // part: 1200.0.
      out.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, static_cast<size_t>(exponent) + 1);
      out.push_back('.');
      out.append(digits, static_cast<size_t>(exponent) + 1);
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  char exp[16];
  // The sign is written by %c, hence the absolute value for %02d.
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  out.append(exp);
  return out;
}

}  // namespace zun3
