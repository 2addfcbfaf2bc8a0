#include "reference_models.h"

#include "common/result.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "json/writer.h"

namespace zun3::fuzz {

// Input-derived text for a failure line: printable ASCII as is, the rest as
// \xNN, cut after 120 bytes.
std::string shown(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size() && i < 120; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      out.push_back(static_cast<char>(b));
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  out += s.size() > 120 ? "\"..." : "\"";
  return out;
}

std::string shown_optional(const std::optional<std::string>& s) {
  return s ? shown(std::string_view(*s)) : "nullopt";
}

namespace {

// Decodes the code point at `i` by its bit patterns; nullopt when it is
// ill-formed: a bad lead or continuation byte, a cut-off, overlong or
// out-of-range sequence, or a surrogate unless `allow_surrogates` (our
// text's generalised form).
std::optional<CodePoint> code_point_at(std::string_view s, size_t i, bool allow_surrogates) {
  auto b = static_cast<unsigned char>(s[i]);
  char32_t cp;
  size_t length;
  char32_t least;
  if (b < 0x80) {
    cp = b, length = 1, least = 0;
  } else if ((b & 0xE0) == 0xC0) {
    cp = b & 0x1F, length = 2, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0F, length = 3, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    cp = b & 0x07, length = 4, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() - i < length) {
    return std::nullopt;
  }
  for (size_t k = 1; k < length; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      return std::nullopt;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (!allow_surrogates && is_surrogate(cp))) {
    return std::nullopt;
  }
  return CodePoint{cp, i, length};
}

}  // namespace

// All code points of `s`, or nullopt when any is ill-formed.
std::optional<std::vector<CodePoint>> code_points(std::string_view s, bool allow_surrogates) {
  std::vector<CodePoint> out;
  for (size_t i = 0; i < s.size(); i += out.back().length) {
    std::optional<CodePoint> c = code_point_at(s, i, allow_surrogates);
    if (!c) {
      return std::nullopt;
    }
    out.push_back(*c);
  }
  return out;
}

namespace {

// Whether `prefix` (one to three bytes) can begin a well-formed sequence:
// padding it out with the lowest or with the highest continuation byte then
// gives one. E0 and F0 need a high second byte, ED and F4 a low one.
bool is_sequence_prefix(std::string_view prefix) {
  auto b = static_cast<unsigned char>(prefix[0]);
  size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  if (b < 0xC0 || prefix.size() >= length) {
    return false;
  }
  for (char pad : {'\x80', '\xBF'}) {
    std::string whole(prefix);
    whole.append(length - prefix.size(), pad);
    if (code_point_at(whole, 0, false)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// repair_utf8 as the Unicode Standard describes it: each maximal subpart of
// an ill-formed sequence becomes one U+FFFD.
std::string reference_decode(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    if (std::optional<CodePoint> c = code_point_at(bytes, i, false)) {
      out.append(bytes.substr(i, c->length));
      i += c->length;
      continue;
    }
    size_t subpart = 1;
    for (size_t length = 3; length >= 2; --length) {
      if (bytes.size() - i >= length && is_sequence_prefix(bytes.substr(i, length))) {
        subpart = length;
        break;
      }
    }
    out.append("\xEF\xBF\xBD");
    i += subpart;
  }
  return out;
}

bool is_line_break(char32_t cp) {
  switch (cp) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
  }
}

namespace {

bool is_space(char32_t cp) {
  switch (cp) {
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default:
      return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F) ||
             (cp >= 0x2000 && cp <= 0x200A);
  }
}

// `s` (strict UTF-8) without whitespace at either end.
std::string_view trimmed(std::string_view s) {
  std::vector<CodePoint> cps = code_points(s).value_or(std::vector<CodePoint>{});
  size_t first = 0, last = cps.size();
  while (first < last && is_space(cps[first].cp)) {
    ++first;
  }
  while (last > first && is_space(cps[last - 1].cp)) {
    --last;
  }
  if (first == last) {
    return {};
  }
  size_t begin = cps[first].offset;
  size_t end = cps[last - 1].offset + cps[last - 1].length;
  return s.substr(begin, end - begin);
}

}  // namespace

// metric_label_value as its comment describes it, one line at a time.
std::optional<std::string> reference_label(std::string_view body, std::string_view metric,
                                           std::string_view label) {
  std::string prefix = std::string(metric) + "{";
  std::vector<CodePoint> cps = code_points(body).value_or(std::vector<CodePoint>{});
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (const CodePoint& c : cps) {
    if (is_line_break(c.cp)) {
      lines.push_back(body.substr(start, c.offset - start));
      start = c.offset + c.length;
    }
  }
  lines.push_back(body.substr(start));
  for (std::string_view line : lines) {
    if (line.substr(0, prefix.size()) != prefix) {
      continue;
    }
    std::string_view labels = line.substr(prefix.size());
    labels = labels.substr(0, labels.find('}'));
    for (;;) {
      size_t comma = labels.find(',');
      std::string_view piece = labels.substr(0, comma);
      size_t eq = piece.find('=');
      if (eq != std::string_view::npos && trimmed(piece.substr(0, eq)) == label) {
        std::string_view value = trimmed(piece.substr(eq + 1));
        while (!value.empty() && value.front() == '"') {
          value.remove_prefix(1);
        }
        while (!value.empty() && value.back() == '"') {
          value.remove_suffix(1);
        }
        return std::string(value);
      }
      if (comma == std::string_view::npos) {
        break;
      }
      labels.remove_prefix(comma + 1);
    }
  }
  return std::nullopt;
}

bool is_canonical_integer(std::string_view digits) {
  if (!digits.empty() && digits[0] == '-') {
    digits.remove_prefix(1);
    if (digits == "0") {
      return false;
    }
  }
  if (digits.empty() || (digits[0] == '0' && digits.size() > 1)) {
    return false;
  }
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<JsonValue> parsed(std::string_view bytes) {
  Result<JsonValue> r = parse_json(repair_utf8(std::string(bytes)));
  return r ? std::optional<JsonValue>(std::move(r).value()) : std::nullopt;
}

std::string written(const JsonValue& v, size_t indent) {
  std::string out;
  write_json(out, v, indent);
  return out;
}

}  // namespace zun3::fuzz
