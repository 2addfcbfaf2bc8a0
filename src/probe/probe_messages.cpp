#include "probe/probe_messages.h"

#include <algorithm>
#include <cstdio>

#include "common/url_password.h"
#include "common/utf8.h"
#include "probe/content_length.h"
#include "probe/http_reason.h"
#include "probe/status_line.h"

namespace zun3 {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(char c) {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

// Spaces and control characters end a URL inside a message.
bool ends_url(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

// The start of a line as a message quotes it.
std::string quoted(std::string_view line) {
  constexpr size_t kShown = 80;
  std::string text(line.substr(0, kShown));
  if (line.size() > kShown) {
    text += "...";
  }
  return "'" + repair_utf8(std::move(text)) + "'";
}

}  // namespace

std::optional<std::string> status_line_problem(std::string_view line) {
  StatusLine read = read_status_line(line);
  if (read.ok) {
    return std::nullopt;
  }
  return hide_passwords_in("Malformed status line " + quoted(line) + ": " +
                           std::string(read.problem));
}

std::optional<std::string> content_length_problem(std::string_view value,
                                                  std::optional<std::int64_t> earlier) {
  ContentLength read = read_content_length(value);
  std::string_view problem = read.problem;
  if (read.ok) {
    if (!earlier || *earlier == read.length) {
      return std::nullopt;
    }
    problem = "differs from an earlier Content-Length";
  }
  return hide_passwords_in("Malformed Content-Length " + quoted(value) + ": " +
                           std::string(problem));
}

std::string http_error(long code, std::string_view status_line) {
  // "HTTP/1.1 404 Not Found": the reason is what follows the code.
  std::string_view reason;
  size_t sp = status_line.find(' ');
  if (sp != std::string_view::npos) {
    size_t sp2 = status_line.find(' ', sp + 1);
    if (sp2 != std::string_view::npos) {
      reason = status_line.substr(sp2 + 1);
    }
  }
  std::string text;
  if (reason.empty() && !status_line.starts_with("HTTP/1.")) {
    // HTTP/2 and later carry no reason phrase.
    text = std::string(standard_reason_phrase(code));
  } else {
    text = repair_utf8(std::string(reason));
  }
  return hide_passwords_in("HTTP Error " + std::to_string(code) + ": " + text);
}

std::string transfer_error(const TransferFailure& failure) {
  if (failure.result == CURLE_UNSUPPORTED_PROTOCOL && failure.https_led_to_http) {
    return "Refused a redirect from https to plain http";
  }
  if (failure.result == CURLE_OUT_OF_MEMORY && failure.request_sent && !failure.header_complete) {
    // The HTTP client's verdict on a header line longer than it accepts.
    return "Response header too large: a header line longer than " +
           std::to_string(CURL_MAX_HTTP_HEADER) + " bytes";
  }
  std::string_view text = failure.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  std::string message = hide_passwords_in(repair_utf8(std::string(text)));
  // The HTTP client quotes what it could not use, a proxy setting written
  // without a scheme among them: whatever it quotes is read as a URL.
  std::string shown;
  size_t copied = 0;
  for (size_t open = message.find('\''); open != std::string::npos;) {
    size_t close = message.find('\'', open + 1);
    if (close == std::string::npos) {
      break;
    }
    shown.append(message, copied, open + 1 - copied);
    shown += hide_password(std::string_view(message).substr(open + 1, close - open - 1));
    copied = close;
    open = message.find('\'', close + 1);
  }
  shown.append(message, copied);
  return shown;
}

std::string hide_passwords_in(std::string_view text) {
  std::string shown;
  size_t copied = 0;   // text before this is in `shown`
  size_t url_end = 0;  // the end of the URL text around the latest "://"
  size_t last_at = 0;  // one past the last '@' before url_end, 0 when none
  size_t pos = 0;
  while ((pos = text.find("://", pos)) != std::string_view::npos) {
    size_t start = pos;
    while (start > copied && is_scheme_char(text[start - 1])) {
      --start;
    }
    while (start < pos && !is_alpha(text[start])) {
      ++start;
    }
    if (start == pos) {
      pos += 3;
      continue;
    }
    if (pos >= url_end) {
      url_end = pos;
      while (url_end < text.size() && !ends_url(text[url_end])) {
        ++url_end;
      }
      size_t at = text.substr(0, url_end).rfind('@');
      last_at = at == std::string_view::npos || at < pos ? 0 : at + 1;
    }
    // Every password ends at an '@': the URL's text past the last one does
    // not change where it is.
    std::optional<PasswordRange> password;
    if (last_at > start) {
      password = password_range(text.substr(start, last_at - start));
    }
    if (!password) {
      pos += 3;
      continue;
    }
    shown.append(text.substr(copied, start + password->begin - copied));
    shown += "***";
    copied = start + password->end;
    pos = std::max(pos + 3, copied);
  }
  if (copied == 0) {
    return std::string(text);
  }
  shown.append(text.substr(copied));
  return shown;
}

std::string trust_reading_cut(bool by_deadline, std::string_view file, double timeout) {
  std::string words = repair_utf8(std::string(file));
  if (by_deadline) {
    return "Deadline reached: the run's time ran out while reading " + words;
  }
  return "Timed out: " + words + " was not read within " + format_seconds(timeout) + " seconds";
}

std::string format_seconds(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", seconds);
  return buf;
}

}  // namespace zun3
