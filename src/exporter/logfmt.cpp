/*
 * Builds one-line log records in logfmt: each value goes through logfmt_value, which returns plain
 * words untouched and quotes and escapes the rest.
 */
#include "exporter/logfmt.h"

#include <ctime>

#include "common/utf8.h"

namespace zun3 {
namespace {

// An empty value is not plain, so it is written as "" and not as nothing. The unsigned char
// matters: UTF-8 bytes could otherwise be negative and pass for controls.
bool plain(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (unsigned char c : text) {
    if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c >= 0x7f) {
      return false;
    }
  }
  return true;
}

std::string utc_time(std::chrono::system_clock::time_point when) {
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  // Seconds and milliseconds come from one count, so they agree: 1500 gives second 1 and ".500".
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis % 1000));
  return text;
}

}  // namespace

std::string logfmt_value(std::string_view text) {
  if (plain(text)) {
    return std::string(text);
  }
  // Repaired first, so that the loop decodes well-formed UTF-8.
  std::string repaired = repair_utf8(std::string(text));
  std::string out = "\"";
  size_t pos = 0;
  while (pos < repaired.size()) {
    char32_t cp = next_code_point(repaired, pos);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (is_hidden_code_point(cp)) {
          append_escape(out, cp);
        } else {
          append_utf8(out, cp);
        }
    }
  }
  out += '"';
  return out;
}

std::string logfmt_line(std::chrono::system_clock::time_point when, std::string_view level,
                        std::string_view msg, std::initializer_list<LogField> fields) {
  std::string line =
      "ts=" + utc_time(when) + " level=" + logfmt_value(level) + " msg=" + logfmt_value(msg);
  for (const auto& [key, value] : fields) {
    // The key goes out unescaped; only the value is quoted when needed.
    line.append(" ").append(key).append("=").append(logfmt_value(value));
  }
  line += '\n';
  return line;
}

}  // namespace zun3
