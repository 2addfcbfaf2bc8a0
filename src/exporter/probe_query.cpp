#include "exporter/probe_query.h"

namespace zun3 {
namespace {

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      if (i + 2 >= text.size()) {
        return std::nullopt;
      }
      auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
          return c - '0';
        if (c >= 'a' && c <= 'f')
          return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
          return c - 'A' + 10;
        return -1;
      };
      int high = hex(text[i + 1]);
      int low = hex(text[i + 2]);
      if (high < 0 || low < 0) {
        return std::nullopt;
      }
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

Result<ProbeQuery> parse_probe_query(std::string_view query) {
  ProbeQuery result;
  bool has_target = false;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) {
      continue;
    }
    size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::optional<std::string> value =
        percent_decoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!value) {
      return Failure{"invalid percent-encoding in parameter " + std::string(key)};
    }
    if (value->find('\0') != std::string::npos) {
      return Failure{"a NUL byte in parameter " + std::string(key)};
    }
    if (key == "target") {
      if (has_target) {
        return Failure{"target given more than once"};
      }
      has_target = true;
      result.target = *value;
    } else if (key == "module") {
      if (result.module) {
        return Failure{"module given more than once"};
      }
      result.module = *value;
    } else if (key == "debug") {
      result.debug = *value == "true";
    }
  }
  if (result.target.empty()) {
    return Failure{"missing target parameter"};
  }
  return result;
}

}  // namespace zun3
