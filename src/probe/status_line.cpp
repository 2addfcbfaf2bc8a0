#include "probe/status_line.h"

namespace zun3 {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// How many bytes of the version follow "HTTP/": "1.1" in an HTTP/1.x line,
// "2" or "3" in the lines the HTTP client writes for those; 0 when neither.
size_t version_length(std::string_view rest) {
  if (rest.size() >= 3 && is_digit(rest[0]) && rest[1] == '.' && is_digit(rest[2])) {
    return 3;
  }
  if (!rest.empty() && (rest[0] == '2' || rest[0] == '3') && rest.substr(1).starts_with(' ')) {
    return 1;
  }
  return 0;
}

// Where the status code starts in `line`, or npos when the line is no
// status line, with `problem` saying why.
size_t code_offset(std::string_view line, std::string_view& problem) {
  constexpr std::string_view kProtocol = "HTTP/";
  if (!line.starts_with(kProtocol)) {
    problem = "it does not begin with \"HTTP/\"";
    return std::string_view::npos;
  }
  size_t version = version_length(line.substr(kProtocol.size()));
  if (version == 0) {
    problem = "the version is not a digit, '.' and a digit";
    return std::string_view::npos;
  }
  std::string_view rest = line.substr(kProtocol.size() + version);
  if (rest.size() < 4 || rest[0] != ' ' || !is_digit(rest[1]) || !is_digit(rest[2]) ||
      !is_digit(rest[3])) {
    problem = "the version is not followed by one space and a three-digit status code";
    return std::string_view::npos;
  }
  if (rest.size() > 4 && rest[4] != ' ') {
    problem = "the status code is not followed by a space or the line's end";
    return std::string_view::npos;
  }
  return kProtocol.size() + version + 1;
}

}  // namespace

StatusLine read_status_line(std::string_view line) {
  StatusLine read;
  size_t at = code_offset(line, read.problem);
  read.ok = at != std::string_view::npos;
  if (read.ok) {
    read.code = (line[at] - '0') * 100 + (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
  }
  return read;
}

int status_line_code(std::string_view line) {
  return read_status_line(line).code;
}

}  // namespace zun3
