#pragma once

#include <string>
#include <vector>

namespace zun3 {

// A test case's name made of its command line, for suites whose cases are
// argument lists: each run of letters and digits a word with its first
// letter capitalised, '=' read as "Eq", every other byte dropped; an empty
// argument is "Empty", a lone "--" is "EndOfOptions", no arguments at all
// "NoArguments". Two lists that differ only in punctuation or in where their
// words break ("-t5", "-t 5") get the same name, which the suite refuses when
// it starts.
inline std::string arguments_case_name(const std::vector<std::string>& args) {
  std::string name;
  auto add_word = [&name](std::string word) {
    if (word[0] >= 'a' && word[0] <= 'z') {
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
    }
    name += word;
  };
  for (const std::string& arg : args) {
    if (arg.empty() || arg == "--") {
      add_word(arg.empty() ? "Empty" : "EndOfOptions");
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
        add_word("Eq");
      }
    }
  }
  return name.empty() ? "NoArguments" : name;
}

}  // namespace zun3
