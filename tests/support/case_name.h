#pragma once

#include <string>
#include <vector>

namespace zun3 {

// A test case's name made of its command line, for suites whose cases are
// argument lists: letters and digits kept, '=' read as "eq", each other run of
// bytes one underscore; an empty argument is "empty", a lone "--" is
// "end_of_options", no arguments at all "no_arguments". Two lists that still
// differ only in punctuation get the same name, which the suite refuses when
// it starts.
inline std::string arguments_case_name(const std::vector<std::string>& args) {
  std::string name;
  auto add_word = [&name](const std::string& word) {
    name += name.empty() ? "" : "_";
    name += word;
  };
  for (const std::string& arg : args) {
    if (arg.empty() || arg == "--") {
      add_word(arg.empty() ? "empty" : "end_of_options");
      continue;
    }
    std::string word;
    for (char c : arg + " ") {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        word += c;
        continue;
      }
      if (!word.empty()) {
        add_word(word);
        word.clear();
      }
      if (c == '=') {
        add_word("eq");
      }
    }
  }
  return name.empty() ? "no_arguments" : name;
}

}  // namespace zun3
