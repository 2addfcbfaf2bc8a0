#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace zun3 {

// A count as the outputs write it in words: "zero" to "twenty", digits
// beyond.
inline std::string count_in_words(size_t count) {
  static constexpr const char* kWords[] = {
      "zero",     "one",     "two",     "three",     "four",     "five",     "six",
      "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen",
      "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
  return count < std::size(kWords) ? kWords[count] : std::to_string(count);
}

}  // namespace zun3
